// A long session in one process: the same workspace loads, transforms and saves varied photos a thousand
// times, some of them damaged, and the memory the process holds must not grow with the cycles.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "screens/phone_screens.h"
#include "tests/support/bad_jpegs.h"
#include "tests/support/jpeg_fixtures.h"
#include "workspace/workspace.h"

namespace fenmora {
namespace {

using test_support::FixtureColours;
using test_support::JpegFixture;
using test_support::MakeJpeg;
using test_support::TempDir;
using test_support::WriteBytes;

// Resident memory of this process, in bytes.
std::size_t ResidentBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "re");
  if (!statm) return 0;
  unsigned long size = 0, resident = 0;
  const int read = std::fscanf(statm, "%lu %lu", &size, &resident);
  std::fclose(statm);
  return read == 2 ? resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

JpegFixture Photo(int width, int height, const std::function<void(JpegFixture&)>& change = {}) {
  JpegFixture f;
  f.width = width;
  f.height = height;
  if (change) change(f);
  return f;
}

// Sizes, samplings, gray, progressive, CMYK and arithmetic coding, and a few damaged files among them.
std::vector<std::string> MakePhotos(const TempDir& dir) {
  const std::vector<JpegFixture> good = {
      Photo(640, 480),
      Photo(1024, 768, [](JpegFixture& f) { f.hSampling = f.vSampling = 1; }),
      Photo(600, 800, [](JpegFixture& f) { f.hSampling = 2, f.vSampling = 1; }),
      Photo(1200, 900, [](JpegFixture& f) { f.progressive = true; }),
      Photo(800, 600, [](JpegFixture& f) { f.colours = FixtureColours::Gray; }),
      Photo(320, 240, [](JpegFixture& f) { f.colours = FixtureColours::Cmyk; }),
      Photo(97, 61, [](JpegFixture& f) { f.arithmetic = true; }),
      Photo(1600, 400, [](JpegFixture& f) { f.restartRows = 2, f.quality = 75; }),
      Photo(33, 1000),
      Photo(2048, 1536, [](JpegFixture& f) { f.progressive = true, f.quality = 85; }),
      Photo(1920, 1200),  // over 2 megapixels: decoded by two decoders at once
  };
  std::vector<std::string> names;
  for (std::size_t i = 0; i < good.size(); ++i) {
    names.push_back(dir.File("photo" + std::to_string(i) + ".jpg"));
    WriteBytes(names.back(), MakeJpeg(good[i]));
  }
  const auto baseline = MakeJpeg(Photo(640, 480));
  const std::vector<std::vector<uint8_t>> damaged = {
      test_support::CutInFirstScan(baseline, 0.3),
      test_support::WithBogusHuffmanTable(baseline),
      test_support::WithLastScanRepeated(
          MakeJpeg(Photo(64, 48, [](JpegFixture& f) { f.progressive = true; })), 600),
  };
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    names.push_back(dir.File("damaged" + std::to_string(i) + ".jpg"));
    WriteBytes(names.back(), damaged[i]);
  }
  return names;
}

TEST(Soak, MemoryStaysFlatOverLoadTransformSaveCycles) {
  constexpr int kCycles = FENMORA_SOAK_CYCLES;
  TempDir dir;
  const auto photos = MakePhotos(dir);
  const auto models = PhoneModelListNames();
  Workspace workspace;
  std::size_t atCycle10 = 0, atLastCycle = 0;
  int saved = 0;
  for (int cycle = 1; cycle <= kCycles; ++cycle) {
    try {
      workspace.LoadPicture(photos[cycle % photos.size()]);
      workspace.TransformPicture(models[cycle % models.size()]);
      workspace.SaveProducedPicture(dir.File("out" + std::to_string(cycle % 3) + ".jpg"));
      ++saved;
    } catch (const Error&) {
      // The damaged photos fail here; the cycle goes on with the next one.
    }
    if (cycle == 10) atCycle10 = ResidentBytes();
  }
  atLastCycle = ResidentBytes();
  // Kept in the test's XML report (--gtest_output=xml) for a look at the trend.
  RecordProperty("ResidentKiBAtCycle10", std::to_string(atCycle10 / 1024));
  RecordProperty("ResidentKiBAtLastCycle", std::to_string(atLastCycle / 1024));
  RecordProperty("Saves", std::to_string(saved));
  EXPECT_GT(saved, kCycles / 2);
#if FENMORA_SOAK_CHECK_RSS
  ASSERT_GT(atCycle10, 0u) << "no /proc/self/statm";
  // A cycle holds a few MB while it runs; a leak of even 4 KB a cycle would show here.
  EXPECT_LT(atLastCycle, atCycle10 + (std::size_t{4} << 20));
#endif
}

}  // namespace
}  // namespace fenmora
