// The worst of the files that claim a picture their data never backs: a real photo's arithmetic-coded scan
// data (1x2 luma sampling) under a frame header claiming 65500 x 32768 pixels. The window's load and the
// batch's decode must each refuse it in well under 2 s, without touching the raster's gigabytes.

#include <benchmark/benchmark.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/error.h"
#include "tests/support/bad_jpegs.h"
#include "tests/support/reference_jpegs.h"
#include "workspace/formats/jpeg/jpeg_decoder.h"
#include "workspace/pictures/phone_picture.h"

namespace fenmora::bench {
namespace {

const PhotoFile& UnbackedClaim() {
  static const PhotoFile photo = [] {
    std::ifstream in(FENMORA_REAL_PHOTO, std::ios::binary);
    const std::vector<uint8_t> real{std::istreambuf_iterator<char>(in), {}};
    const test_support::Pixels pixels = test_support::DecodeToRgb(real, 8);
    PhotoFile file;
    file.bytes = test_support::WithFrameSize(
        test_support::Encode(pixels, {.arithmetic = true, .hSampling = 1, .vSampling = 2}), 65500, 32768);
    file.header = ReadJpegHeader(file.bytes.data(), file.bytes.size());
    return file;
  }();
  return photo;
}

void Refuses(benchmark::State& state, const std::function<void()>& decode) {
  for (auto _ : state) {
    try {
      decode();
      state.SkipWithError("the file was not refused");
      return;
    } catch (const Error&) {
    }
  }
}

void WindowLoad(benchmark::State& state) {
  const PhotoFile& photo = UnbackedClaim();
  Refuses(state, [&] { DecodeJpeg(photo.bytes.data(), photo.bytes.size(), 24); });
}

void BatchDecode(benchmark::State& state) {
  const PhotoFile& photo = UnbackedClaim();
  Refuses(state, [&] { EncodePhonePicture(photo, PictureTarget{}); });
}

BENCHMARK(WindowLoad)->Name("UnbackedClaim/arithmetic-1x2-65500x32768/window")->Unit(benchmark::kMillisecond);
BENCHMARK(BatchDecode)->Name("UnbackedClaim/arithmetic-1x2-65500x32768/batch")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fenmora::bench
