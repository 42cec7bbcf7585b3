// The decode of chosen rows only: every row it returns must equal that row of a full decode, whichever rows
// are asked for and however the file is coded.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/bad_jpegs.h"
#include "tests/support/jpeg_fixtures.h"
#include "workspace/formats/jpeg/jpeg_decoder.h"

namespace fenmora {
namespace {

using test_support::Bytes;
using test_support::FixtureColours;
using test_support::JpegFixture;
using test_support::MakeJpeg;

// Odd sizes, so that the last row of MCUs is partial; tall enough for many rows of MCUs to be skipped.
constexpr int kWidth = 75, kHeight = 203;

// The common size is set before `change` runs, so a case can override it, as the narrow ones do
// with the width. The height has to stay kHeight, because the row sets reach up to row kHeight - 1
// and the test asserts that height.
Bytes Fixture(const std::function<void(JpegFixture&)>& change) {
  JpegFixture f;
  f.width = kWidth;
  f.height = kHeight;
  change(f);
  return MakeJpeg(f);
}

Bytes Sampled(int h, int v, bool progressive = false) {
  return Fixture([=](JpegFixture& f) { f.hSampling = h, f.vSampling = v, f.progressive = progressive; });
}

// Each entry holds a function rather than bytes, so a file is encoded when the test reaches it and
// not while the program starts. The truncated and damaged files belong here as well: their full
// decode has to succeed, and the chosen rows must equal it even where the data is cut or broken.
const struct {
  const char* name;
  std::function<Bytes()> make;
} kFiles[] = {
    {"4:4:4", [] { return Sampled(1, 1); }},
    {"4:2:2", [] { return Sampled(2, 1); }},
    {"4:4:0", [] { return Sampled(1, 2); }},
    {"4:2:0", [] { return Sampled(2, 2); }},
    {"4:1:1", [] { return Sampled(4, 1); }},
    {"1x4", [] { return Sampled(1, 4); }},
    {"4x2", [] { return Sampled(4, 2); }},
    {"3x1", [] { return Sampled(3, 1); }},
    {"2x4", [] { return Sampled(2, 4); }},
    {"3x2", [] { return Sampled(3, 2); }},
    {"1x3", [] { return Sampled(1, 3); }},
    {"progressive 1x4", [] { return Sampled(1, 4, true); }},
    {"progressive 4x2", [] { return Sampled(4, 2, true); }},
    {"narrow 4:2:0", [] { return Fixture([](JpegFixture& f) { f.width = 4; }); }},
    {"narrow 4:2:2", [] { return Fixture([](JpegFixture& f) { f.width = 3, f.vSampling = 1; }); }},
    {"restart markers", [] { return Fixture([](JpegFixture& f) { f.restartRows = 1; }); }},
    {"restart markers out of order",
     [] {
       return test_support::WithRestartMarkersOutOfOrder(Fixture([](JpegFixture& f) { f.restartRows = 2; }));
     }},
    {"progressive 4:2:0", [] { return Sampled(2, 2, true); }},
    {"progressive 4:4:4", [] { return Sampled(1, 1, true); }},
    {"progressive 4:2:2", [] { return Sampled(2, 1, true); }},
    {"arithmetic", [] { return Fixture([](JpegFixture& f) { f.arithmetic = true; }); }},
    {"gray", [] { return Fixture([](JpegFixture& f) { f.colours = FixtureColours::Gray; }); }},
    {"gray progressive",
     [] { return Fixture([](JpegFixture& f) { f.colours = FixtureColours::Gray, f.progressive = true; }); }},
    {"cmyk adobe", [] { return Fixture([](JpegFixture& f) { f.colours = FixtureColours::Cmyk; }); }},
    {"cmyk plain",
     [] { return Fixture([](JpegFixture& f) { f.colours = FixtureColours::Cmyk, f.adobeMarker = false; }); }},
    {"ycck adobe", [] { return Fixture([](JpegFixture& f) { f.colours = FixtureColours::Ycck; }); }},
    {"cmyk progressive",
     [] { return Fixture([](JpegFixture& f) { f.colours = FixtureColours::Cmyk, f.progressive = true; }); }},
    {"truncated", [] { return test_support::CutInFirstScan(Sampled(2, 2), 0.4); }},
    {"truncated progressive", [] { return test_support::CutInFirstScan(Sampled(2, 2, true), 0.6); }},
    {"damaged scan data", [] { return test_support::WithDamagedScanData(Sampled(2, 2), 5); }},
};

// Gives `first` and every `step`th row after it, stopping before kHeight. Every(7, 3) gives 3, 10
// and so on up to 199, and Every(30, 29) gives 29, 59, 89, 119, 149 and 179. The step must be
// above zero, or the loop would not end.
std::vector<int32_t> Every(int32_t step, int32_t first = 0) {
  std::vector<int32_t> rows;
  for (int32_t y = first; y < kHeight; y += step) rows.push_back(y);
  return rows;
}

// Every set is in ascending order without repeats, so the test covers no other order. The last
// row, 202, lies in a partial row of MCUs at each usual height: 203 is 25 * 8 + 3, 12 * 16 + 11
// and 6 * 32 + 11.
const struct {
  const char* name;
  std::vector<int32_t> rows;
} kRowSets[] = {
    {"every row", Every(1)},
    {"every 7th", Every(7, 3)},
    {"every 30th", Every(30, 29)},
    // Around the boundaries of rows of MCUs (8, 16 or 32 rows high), where skipping changes its way.
    {"around boundaries", {7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 127, 129}},
    {"first and last", {0, kHeight - 1}},
    {"last only", {kHeight - 1}},
    {"one in the middle", {100}},
    {"none", {}},
};

TEST(JpegRows, EachRowEqualsThatRowOfAFullDecode) {
  for (const auto& file : kFiles) {
    const Bytes jpeg = file.make();
    // One full decode serves as the reference for all the row sets of a file.
    const Raster full = DecodeJpeg(jpeg.data(), jpeg.size(), 24);
    ASSERT_EQ(full.Height(), kHeight) << file.name;
    for (const auto& set : kRowSets) {
      SCOPED_TRACE(std::string(file.name) + ", " + set.name);
      const Raster rows = DecodeJpegRows(jpeg.data(), jpeg.size(), set.rows);
      // These checks come before the rows are read: equal width and format make a line of one
      // raster comparable with a line of the other, and the height makes each index below valid.
      // As assertions they end the whole test, leaving the remaining files untried.
      ASSERT_EQ(rows.Width(), full.Width());
      ASSERT_EQ(rows.Height(), static_cast<int32_t>(set.rows.size()));
      ASSERT_EQ(rows.Format(), full.Format());
      // The set "none" must give a raster of height 0, whose palette is not compared.
      if (!rows.IsEmpty()) {
        EXPECT_EQ(rows.Palette(), full.Palette());
      }
      for (std::size_t i = 0; i < set.rows.size(); ++i) {
        EXPECT_EQ(std::memcmp(rows.ScanLine(static_cast<int32_t>(i)), full.ScanLine(set.rows[i]),
                              full.BytesPerLine()),
                  0)
            << "row " << set.rows[i];
      }
    }
  }
}

}  // namespace
}  // namespace fenmora
