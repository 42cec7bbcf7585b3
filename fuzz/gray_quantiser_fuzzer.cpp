// Random gray pictures through the gray quantiser, held to libjpeg's own quantised decode: the bytes give
// the size, the quality, whether the file is progressive, and the samples (repeated to fill the picture).
// The picture is encoded with libjpeg, then decoded plainly and quantised by GrayQuantiser, and the indices
// must equal those of libjpeg's quantised decode of the same file at every pixel.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/support/gray_jpegs.h"
#include "workspace/gray_quantiser.h"

namespace {

void Require(bool condition, const char* promise) {
  if (condition) return;
  std::fprintf(stderr, "broken promise: %s\n", promise);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 5;
  if (size < kHeader) return 0;
  fenmora::testing::GraySamples image;
  image.width = 1 + (data[0] | (data[1] << 8)) % 512;
  image.height = 1 + data[2] % 64;
  const int quality = 1 + data[3] % 100;
  const bool progressive = data[4] & 1;
  const uint8_t* samples = data + kHeader;
  const size_t count = size - kHeader;
  image.samples.resize(static_cast<size_t>(image.width) * image.height);
  for (size_t i = 0; i < image.samples.size(); ++i) image.samples[i] = count ? samples[i % count] : 0;

  const auto jpeg = fenmora::testing::EncodeGray(image, quality, progressive);
  auto plain = fenmora::testing::DecodeGrayWithLibjpeg(jpeg, false);
  const auto quantised = fenmora::testing::DecodeGrayWithLibjpeg(jpeg, true);
  fenmora::GrayQuantiser quantiser(plain.image.width);
  for (int y = 0; y < plain.image.height; ++y) {
    uint8_t* row = plain.image.samples.data() + static_cast<size_t>(y) * plain.image.width;
    quantiser.QuantiseRow(row, row);
  }
  Require(plain.image.samples == quantised.image.samples, "the gray quantiser gives libjpeg's indices");
  return 0;
}
