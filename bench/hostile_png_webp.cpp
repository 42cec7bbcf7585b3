// The damaged and hostile PNG and WebP files of the tests, each through the window's load and transform and
// through the batch's picture: every one must be refused in well under 0.5 s.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>

#include "base/error.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/png_webp_fixtures.h"
#include "workspace/pictures/phone_picture.h"
#include "workspace/workspace.h"

namespace fenmora::bench {
namespace {

// The window's load and transform, or the batch's picture, of `file`.
void MakePicture(const std::string& file, bool window) {
  if (window) {
    Workspace workspace;
    workspace.LoadPicture(file);
    workspace.TransformPicture("Sony Ericsson z1010");
  } else {
    EncodePhonePicture(ReadPhotoFile(file), PictureTarget{});
  }
}

void Refused(benchmark::State& state, const std::string& file, bool window) {
  for (auto _ : state) {
    try {
      MakePicture(file, window);
      state.SkipWithError("the file was not refused");
      return;
    } catch (const Error&) {
    }
  }
}

// An animation of 100,000 frames of 1 x 1 (4 MB): its frames are walked once, not each from the first.
void ManyFrames(benchmark::State& state, const std::string& file, bool window) {
  for (auto _ : state) {
    MakePicture(file, window);
  }
}

const bool kRegistered = [] {
  static test_support::TempDir dir;
  for (const test_support::HostileFile& hostile : test_support::HostilePngAndWebpFiles()) {
    const std::string file = dir.File(hostile.name);
    test_support::WriteBytes(file, hostile.make());
    for (const bool window : {true, false}) {
      benchmark::RegisterBenchmark(("Hostile/" + hostile.name + (window ? "/window" : "/batch")).c_str(),
                                   [file, window](benchmark::State& state) { Refused(state, file, window); })
          ->Unit(benchmark::kMillisecond);
    }
  }
  const std::string many = dir.File("many-frames.webp");
  const test_support::Bytes pixel = test_support::PlainBitstream(1, 1, true);
  std::vector<test_support::HandMadeFrame> frames;
  for (int i = 0; i < 100000; ++i) frames.push_back({2 * (i % 200), 2 * (i / 200 % 125), 1, 1, pixel});
  test_support::WriteBytes(many, test_support::HandMadeAnimation(400, 250, frames));
  for (const bool window : {true, false}) {
    benchmark::RegisterBenchmark(
        (std::string("Animation/100000Frames") + (window ? "/window" : "/batch")).c_str(),
        [many, window](benchmark::State& state) { ManyFrames(state, many, window); })
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
}  // namespace fenmora::bench
