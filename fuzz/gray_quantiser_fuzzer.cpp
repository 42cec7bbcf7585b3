// Random gray pictures through the gray quantiser and the program's decode, both held to libjpeg's own
// quantised decode. The bytes give the size, the quality, whether the file is progressive, where a forced
// two-decoder split falls, and the samples (repeated to fill the picture). The picture is encoded with
// libjpeg; then GrayQuantiser over libjpeg's plain decode, and DecodeJpeg split at that row, must both give
// exactly the indices and palette of libjpeg's quantised decode of the same file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/support/reference_jpegs.h"
#include "workspace/formats/jpeg/gray_quantiser.h"
#include "workspace/formats/jpeg/jpeg_decoder.h"
#include "workspace/formats/jpeg/speed_levers.h"

namespace {

void Require(bool condition, const char* promise) {
  if (condition) return;
  std::fprintf(stderr, "broken promise: %s\n", promise);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 6;
  if (size < kHeader) return 0;
  fenmora::test_support::Pixels image;
  image.width = 1 + (data[0] | (data[1] << 8)) % 512;
  image.height = 1 + data[2] % 64;
  const int quality = 1 + data[3] % 100;
  const bool progressive = data[4] & 1;
  const int32_t splitRow = data[5] % 64;
  const uint8_t* samples = data + kHeader;
  const size_t count = size - kHeader;
  image.samples.resize(static_cast<size_t>(image.width) * image.height);
  for (size_t i = 0; i < image.samples.size(); ++i) image.samples[i] = count ? samples[i % count] : 0;

  const auto jpeg = fenmora::test_support::Encode(image, {.quality = quality, .progressive = progressive});
  auto plain = fenmora::test_support::DecodeGrayWithLibjpeg(jpeg, false);
  const auto quantised = fenmora::test_support::DecodeGrayWithLibjpeg(jpeg, true);
  fenmora::GrayQuantiser quantiser(plain.image.width);
  for (int y = 0; y < plain.image.height; ++y) {
    uint8_t* row = plain.image.samples.data() + static_cast<size_t>(y) * plain.image.width;
    quantiser.QuantiseRow(row, row);
  }
  Require(plain.image.samples == quantised.image.samples, "the gray quantiser gives libjpeg's indices");

  fenmora::ScopedLevers levers({.split = fenmora::SpeedLevers::Split::Always, .splitRow = splitRow});
  const fenmora::Raster raster = fenmora::DecodeJpeg(jpeg.data(), jpeg.size(), 24);
  Require(raster.Width() == image.width && raster.Height() == image.height, "the decode has the file's size");
  for (int y = 0; y < raster.Height(); ++y) {
    Require(
        std::memcmp(raster.ScanLine(y), quantised.image.samples.data() + static_cast<size_t>(y) * image.width,
                    raster.BytesPerLine()) == 0,
        "the split decode gives libjpeg's indices");
  }
  const auto& palette = raster.Palette();
  Require(palette.size() == quantised.levels.size(), "the palette has libjpeg's size");
  for (size_t i = 0; i < palette.size(); ++i) {
    Require(palette[i] == fenmora::Rgb{quantised.levels[i], quantised.levels[i], quantised.levels[i]},
            "the palette is libjpeg's colormap");
  }
  return 0;
}
