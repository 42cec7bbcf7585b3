// The bad-input suite's two slowest JPEG files through the window's load, transform and save: a progressive
// file with thousands of scans (refused once the scans pass the limit) and a sound 4000 x 3000 progressive
// file of one black (decoded). Both must take well under 2 s; the suite checks their outcome only.

#include <benchmark/benchmark.h>

#include <string>

#include "base/error.h"
#include "tests/support/bad_jpegs.h"
#include "tests/support/jpeg_fixtures.h"
#include "workspace/workspace.h"

namespace fenmora::bench {
namespace {

void LoadTransformSave(benchmark::State& state, const std::string& file, const std::string& picture) {
  for (auto _ : state) {
    Workspace workspace;
    try {
      workspace.LoadPicture(file);
      workspace.TransformPicture("Sony Ericsson z1010");
      workspace.SaveProducedPicture(picture);
    } catch (const Error&) {
    }
  }
}

test_support::Bytes AllBlackProgressive() {
  test_support::JpegFixture f;
  f.width = 4000;
  f.height = 3000;
  f.quality = 95;
  f.black = true;
  f.progressive = true;
  return test_support::MakeJpeg(f);
}

const bool kRegistered = [] {
  static test_support::TempDir dir;
  const std::pair<std::string, test_support::Bytes> files[] = {
      {"ProgressiveBomb", test_support::ManyScanProgressive(1024, 1024)},
      {"LargeAllBlackProgressive", AllBlackProgressive()},
  };
  for (const auto& [name, bytes] : files) {
    const std::string file = dir.File(name + ".jpg");
    test_support::WriteBytes(file, bytes);
    benchmark::RegisterBenchmark(("BadJpeg/" + name).c_str(), [file](benchmark::State& state) {
      LoadTransformSave(state, file, dir.File("picture.jpg"));
    })->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
}  // namespace fenmora::bench
