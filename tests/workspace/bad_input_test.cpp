// What a user sees when the photo they open is damaged, unusual or hostile: each row goes through the
// workspace as the program's commands do (load, transform for a phone, save) and checks the message, that
// the answer comes quickly, and that no file on disk changed unless a save succeeded.
#include <gtest/gtest.h>

#include <jpeglib.h>
// clang-format off
#include <jerror.h>
// clang-format on

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <ostream>
#include <string>

#include "base/messages.h"
#include "tests/support/bad_jpegs.h"
#include "tests/support/error_text.h"
#include "tests/support/jpeg_fixtures.h"
#include "workspace/jpeg_decoder.h"
#include "workspace/pixel_memory.h"
#include "workspace/workspace.h"

namespace fenmora {
namespace {

using testing::Bytes;
using testing::ErrorOf;
using testing::FixtureColour;
using testing::FixtureColours;
using testing::JpegFixture;
using testing::MakeJpeg;
using testing::ReadBytes;
using testing::RealPhotoPath;
using testing::TempDir;
using testing::WriteBytes;
namespace bad = testing;
using Clock = std::chrono::steady_clock;

// Generous: a hostile file must be refused at once, not after the decoder has worked through it.
constexpr auto kMustNotHang = std::chrono::seconds(2);
constexpr int kWidth = 64, kHeight = 48;
const std::string kFloatingPoint = messages::kInvalidFloatingPointOperation;

std::string JpegError(int code) {
  return messages::WithCode(messages::kJpegError, code);
}

JpegFixture Fixture(const std::function<void(JpegFixture&)>& change = {}) {
  JpegFixture f;
  f.width = kWidth;
  f.height = kHeight;
  f.quality = 95;
  if (change) change(f);
  return f;
}

Bytes Baseline() {
  return MakeJpeg(Fixture());
}

Bytes Progressive() {
  return MakeJpeg(Fixture([](JpegFixture& f) { f.progressive = true; }));
}

Bytes WithRestarts() {
  return MakeJpeg(Fixture([](JpegFixture& f) { f.restartRows = 1; }));
}

Bytes Colours(FixtureColours colours, bool adobe = true) {
  return MakeJpeg(Fixture([=](JpegFixture& f) {
    f.colours = colours;
    f.adobeMarker = adobe;
    f.hSampling = f.vSampling = 1;
  }));
}

Bytes Sampled(int h, int v) {
  return MakeJpeg(Fixture([=](JpegFixture& f) { f.hSampling = h, f.vSampling = v; }));
}

// A gray picture of 32 x 32 MCUs, each in a restart interval of its own that holds no data.
Bytes WarningBomb() {
  const Bytes good = MakeJpeg(Fixture([](JpegFixture& f) {
    f.width = f.height = 256;
    f.colours = FixtureColours::Gray;
    f.restartRows = 1;
  }));
  return bad::WithEmptyRestartIntervals(good, 32 * 32);
}

constexpr std::size_t kHugeSide = 65500;

bool MemoryRefusesHugePictures() {
  const std::size_t budget = MemoryBudget();
  return budget != 0 && budget < 3 * kHugeSide * kHugeSide;
}

enum class Outcome {
  Fails,             // load and transform fail; nothing is produced or saved
  Decodes,           // loads, transforms and saves; the pixels are whatever the damaged data gives
  DecodesFixture,    // as Decodes, and the view shows the fixture's colours
  DecodesTruncated,  // as Decodes, with the intact file's rows above the cut and gray below
  // A process that one libjpeg build decodes and another refuses: either "Erreur JPEG #n" for the load and
  // the transform, with nothing produced, or Decodes.
  RefusedOrDecodes
};

struct Row {
  const char* name;
  std::function<Bytes()> make;
  Outcome outcome = Outcome::DecodesFixture;
  std::string loadError = "";
  std::string transformError = "";
  int displayDepth = 24;
  int tolerance = 40;  // largest channel difference from the fixture, for DecodesFixture
  std::function<bool()> applies = [] { return true; };
  // For Fails: whether the load stops before the view takes the new photo's size.
  bool keepsView = false;
  int width = kWidth, height = kHeight;
  // For DecodesTruncated: the file before it was cut.
  std::function<Bytes()> intact = {};
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

Row Failing(const char* name, std::function<Bytes()> make, const std::string& load,
            const std::string& transform, bool keepsView) {
  Row row{name, std::move(make), Outcome::Fails, load, transform};
  row.keepsView = keepsView;
  return row;
}

// The header cannot be read: the photo has no size, the view keeps the previous one and the fit fails.
Row FailsOnHeader(const char* name, std::function<Bytes()> make, int code) {
  return Failing(name, std::move(make), JpegError(code), kFloatingPoint, true);
}

// The header reads but the pixels do not: the transform decodes again and fails the same way.
Row FailsOnPixels(const char* name, std::function<Bytes()> make, const std::string& error) {
  return Failing(name, std::move(make), error, error, false);
}

// Large enough (over 2 megapixels, single scan, colour) for the decoder to split the work between two
// decoders, whose failures and damage must look the same as one decoder's.
constexpr int kLargeSide = 1440;

Bytes Large(int restartRows = 0) {
  return MakeJpeg(Fixture([=](JpegFixture& f) {
    f.width = f.height = kLargeSide;
    f.hSampling = f.vSampling = 1;
    f.restartRows = restartRows;
  }));
}

Row LargeRow(Row row) {
  row.width = row.height = kLargeSide;
  return row;
}

Row Truncated(const char* name, std::function<Bytes()> intact, double fraction) {
  Row row{name, [=] { return bad::CutInFirstScan(intact(), fraction); }, Outcome::DecodesTruncated};
  row.intact = std::move(intact);
  return row;
}

// The claim of a 613-byte file met in the wild: 1.35 gigapixels, a 4 GB raster and 3.5 GB of coefficients.
constexpr int kGigapixelWidth = 49157, kGigapixelHeight = 27397;

bool MemoryTakesGigapixelView() {
  const std::size_t budget = MemoryBudget();
  return budget == 0 || budget >= std::size_t{3} * kGigapixelWidth * kGigapixelHeight;
}

// A camera-sized picture in its least data, every block the same: 71 KB progressive, and 211 bytes
// arithmetic-coded, whose coder writes such a picture in next to nothing.
Row AllBlack(const char* name, bool arithmetic) {
  Row row{name,
          [=] {
            return MakeJpeg(Fixture([=](JpegFixture& f) {
              f.width = 4000;
              f.height = 3000;
              f.black = true;
              f.progressive = !arithmetic;
              f.arithmetic = arithmetic;
            }));
          },
          Outcome::Decodes};
  row.width = 4000;
  row.height = 3000;
  return row;
}

Row Photo(Row row) {
  row.width = 5312;
  row.height = 2988;
  return row;
}

const Row kRows[] = {
    // Not JPEG data at all. An empty file has no header to read; its decode fails.
    Failing(
        "Empty", [] { return Bytes{}; }, JpegError(JERR_INPUT_EMPTY), kFloatingPoint, false),
    FailsOnHeader(
        "NotAJpeg", [] { return Bytes{'p', 'l', 'a', 'i', 'n', ' ', 't', 'e', 'x', 't'}; }, JERR_NO_SOI),
    FailsOnHeader("PngNamedJpg", bad::PngBytes, JERR_NO_SOI),
    // JPEG processes that libjpeg-turbo decodes only in some versions and builds.
    {"TwelveBit", [] { return bad::WithPrecision(Baseline(), 12); }, Outcome::RefusedOrDecodes},
    {"Lossless", [] { return bad::WithFrameMarker(Baseline(), 0xC3); }, Outcome::RefusedOrDecodes},
    // Broken headers.
    FailsOnHeader(
        "ZeroWidth", [] { return bad::WithFrameSize(Baseline(), 0, kHeight); }, JERR_EMPTY_IMAGE),
    FailsOnHeader(
        "BogusHuffmanTable", [] { return bad::WithBogusHuffmanTable(Baseline()); }, JERR_BAD_HUFF_TABLE),
    FailsOnPixels(
        "FractionalSampling",
        [] { return bad::WithSampling(bad::WithSampling(Baseline(), 0, 3, 1), 1, 2, 1); },
        JpegError(JERR_FRACT_SAMPLE_NOTIMPL)),
    // Hostile files: each stops at one of our limits. The huge picture's view is refused its memory before
    // the decode; the transform's decode finds far too little data for the size.
    [] {
      Row row = Failing(
          "HugeDimensions", [] { return bad::WithFrameSize(Baseline(), kHugeSide, kHugeSide); },
          messages::kOutOfMemory, messages::kFileTooSmall, true);
      row.applies = MemoryRefusesHugePictures;
      return row;
    }(),
    FailsOnPixels(
        "ProgressiveBomb", [] { return bad::ManyScanProgressive(1024, 1024); }, messages::kTooManyScans),
    // Scans repeated: each repeat refines bits already refined, which libjpeg warns about.
    FailsOnPixels(
        "RepeatedScans", [] { return bad::WithLastScanRepeated(Progressive(), 600); },
        messages::kTooManyWarnings),
    FailsOnPixels("WarningBomb", WarningBomb, messages::kTooManyWarnings),
    // The workspace sizes the view before it decodes: where memory cannot take that, the view's raster is
    // refused first, with its own message.
    [] {
      Row row = FailsOnPixels(
          "TinyFileClaimingGigapixels", [] { return bad::ClaimingGigapixels(Progressive()); },
          messages::kFileTooSmall);
      row.applies = MemoryTakesGigapixelView;
      return row;
    }(),
    LargeRow(FailsOnPixels(
        "LargeWarningBomb", [] { return bad::WithEmptyRestartIntervals(Large(1), 180 * 180); },
        messages::kTooManyWarnings)),
    // Damaged data decodes as far as libjpeg allows.
    Truncated("Truncated", Baseline, 0.5),
    {"TruncatedProgressive", [] { return bad::CutInFirstScan(Progressive(), 0.5); }, Outcome::Decodes},
    {"DamagedScanData", [] { return bad::WithDamagedScanData(Baseline(), 7); }, Outcome::Decodes},
    {"RestartMarkersOutOfOrder", [] { return bad::WithRestartMarkersOutOfOrder(WithRestarts()); },
     Outcome::Decodes},
    LargeRow(Truncated(
        "LargeTruncatedEarly", [] { return Large(); }, 0.3)),
    LargeRow(Truncated(
        "LargeTruncatedLate", [] { return Large(); }, 0.9)),
    // Far above the least data a picture of its size needs.
    Photo(Truncated(
        "PhotoCutAtOnePercent", [] { return ReadBytes(RealPhotoPath()); }, 0.01)),
    LargeRow({"LargeDamagedScanData", [] { return bad::WithDamagedScanData(Large(), 3); }, Outcome::Decodes}),
    LargeRow({"LargeRestartMarkersOutOfOrder", [] { return bad::WithRestartMarkersOutOfOrder(Large(4)); },
              Outcome::Decodes}),
    // Unusual but sound files.
    {"RestartMarkers", WithRestarts},
    {"Progressive", Progressive},
    AllBlack("LargeAllBlackProgressive", false),
    AllBlack("LargeAllBlackArithmetic", true),
    {"Arithmetic", [] { return MakeJpeg(Fixture([](JpegFixture& f) { f.arithmetic = true; })); }},
    {"ArithmeticProgressive",
     [] { return MakeJpeg(Fixture([](JpegFixture& f) { f.arithmetic = f.progressive = true; })); }},
    {"Gray", [] { return Colours(FixtureColours::Gray); }, Outcome::Decodes},
    {"CmykAdobe", [] { return Colours(FixtureColours::Cmyk); }, Outcome::DecodesFixture, "", "", 24, 16},
    {"CmykPlain", [] { return Colours(FixtureColours::Cmyk, false); }, Outcome::DecodesFixture, "", "", 24,
     16},
    {"YcckAdobe", [] { return Colours(FixtureColours::Ycck); }, Outcome::DecodesFixture, "", "", 24, 16},
    // Without Adobe's marker nothing says the four channels are YCCK: libjpeg takes them as CMYK.
    {"YcckPlain", [] { return Colours(FixtureColours::Ycck, false); }, Outcome::Decodes},
    {"CmykOnAnEightBitDisplay", [] { return Colours(FixtureColours::Cmyk); }, Outcome::Decodes, "", "", 8},
    {"Sampling1x1", [] { return Sampled(1, 1); }},
    {"Sampling2x1", [] { return Sampled(2, 1); }},
    {"Sampling1x2", [] { return Sampled(1, 2); }},
    {"Sampling2x2", [] { return Sampled(2, 2); }},
    {"Sampling4x1", [] { return Sampled(4, 1); }, Outcome::DecodesFixture, "", "", 24, 64},
    {"Sampling1x4", [] { return Sampled(1, 4); }, Outcome::DecodesFixture, "", "", 24, 64},
    {"Sampling4x2", [] { return Sampled(4, 2); }, Outcome::DecodesFixture, "", "", 24, 64},
    {"Sampling2x4", [] { return Sampled(2, 4); }, Outcome::DecodesFixture, "", "", 24, 64},
    {"Sampling3x1", [] { return Sampled(3, 1); }, Outcome::DecodesFixture, "", "", 24, 64},
    {"Sampling1x3", [] { return Sampled(1, 3); }, Outcome::DecodesFixture, "", "", 24, 64},
    {"Sampling3x2", [] { return Sampled(3, 2); }, Outcome::DecodesFixture, "", "", 24, 64},
};

// Every file under the folder with its bytes, so that any change shows.
std::map<std::string, Bytes> Snapshot(const std::filesystem::path& folder) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    files[entry.path().string()] = entry.is_regular_file() ? ReadBytes(entry.path().string()) : Bytes{};
  }
  return files;
}

// Over the first `rows` rows, left of where the fixture's colours wrap round.
int WorstDifference(const Raster& raster, int rows) {
  int worst = 0;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < std::min(raster.Width(), 80); ++x) {
      uint8_t want[3];
      FixtureColour(x, y, want);
      const Rgb got = raster.PixelColor(x, y);
      worst = std::max(
          {worst, std::abs(got.red - want[0]), std::abs(got.green - want[1]), std::abs(got.blue - want[2])});
    }
  }
  return worst;
}

class BadInput : public ::testing::TestWithParam<Row> {
 protected:
  TempDir dir;
  Workspace workspace{GetParam().displayDepth};
};

TEST_P(BadInput, TheUserSeesTheExpectedResultQuicklyAndNoFileChanges) {
  const Row& row = GetParam();
  if (!row.applies()) GTEST_SKIP() << "this machine has the memory for the picture the header claims";
  // The user already has a photo open and a picture made from it when they open the bad file.
  WriteBytes(dir.File("before.jpg"), Baseline());
  workspace.LoadPicture(dir.File("before.jpg"));
  workspace.TransformPicture("Siemens");
  WriteBytes(dir.File("keep.jpg"), {1, 2, 3});
  const Raster before = workspace.ViewBitmap();
  const std::string input = dir.File("photo.jpg");
  WriteBytes(input, row.make());
  const auto disk = Snapshot(dir.path());

  const auto start = Clock::now();
  const std::string loadError = ErrorOf([&] { workspace.LoadPicture(input); });
  const std::string transformError = ErrorOf([&] { workspace.TransformPicture("Sony Ericsson z1010"); });
  const std::string saveError = ErrorOf([&] { workspace.SaveProducedPicture(dir.File("keep.jpg")); });
  const auto elapsed = Clock::now() - start;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  EXPECT_LT(elapsed, kMustNotHang) << ms << " ms";
  EXPECT_EQ(workspace.PictureFileName(), input);

  Outcome outcome = row.outcome;
  if (outcome == Outcome::RefusedOrDecodes) {
    outcome = loadError.empty() ? Outcome::Decodes : Outcome::Fails;
    if (!loadError.empty()) {
      EXPECT_EQ(loadError.rfind("Erreur JPEG #", 0), 0u) << loadError;
      EXPECT_TRUE(transformError == kFloatingPoint || transformError == loadError) << transformError;
    }
  } else {
    EXPECT_EQ(loadError, row.loadError);
    EXPECT_EQ(transformError, row.transformError);
  }
  if (outcome == Outcome::Fails) std::cout << "\"" << loadError << "\" in " << ms << " ms\n";

  // Whatever the view holds, every row of it can be drawn.
  const Raster& view = workspace.ViewBitmap();
  for (int32_t y = 0; y < view.Height() && !view.IsEmpty(); ++y) ASSERT_NE(view.ScanLine(y), nullptr);

  if (outcome == Outcome::Fails) {
    EXPECT_EQ(saveError, messages::kNothingToSave);
    EXPECT_EQ(Snapshot(dir.path()), disk) << "a failed load, transform or save changes no file";
    if (row.keepsView) {
      EXPECT_TRUE(view.SharesPixelsWith(before)) << "the view keeps the previous photo";
    }
    return;
  }

  EXPECT_EQ(saveError, "");
  EXPECT_EQ(view.Width(), row.width);
  EXPECT_EQ(view.Height(), row.height);
  EXPECT_EQ(workspace.Fitted(), FitToScreen(row.width, row.height, LookUpScreen("Sony Ericsson z1010")));
  auto after = Snapshot(dir.path());
  JpegPicture saved;
  saved.LoadFromFile(dir.File("keep.jpg"));
  EXPECT_EQ(saved.Width(), workspace.Fitted().FittedWidth);
  EXPECT_EQ(saved.Height(), workspace.Fitted().FittedHeight);
  after[dir.File("keep.jpg")] = disk.at(dir.File("keep.jpg"));
  EXPECT_EQ(after, disk) << "the save replaced the chosen file and left nothing else";

  if (row.displayDepth <= 8) {
    EXPECT_EQ(view.Format(), PixelFormat::Indexed8);
  }
  if (outcome == Outcome::DecodesFixture) {
    EXPECT_LE(WorstDifference(view, row.height), row.tolerance);
  }
  if (outcome == Outcome::DecodesTruncated) {
    const Bytes intact = row.intact();
    const Raster whole = DecodeJpeg(intact.data(), intact.size(), row.displayDepth);
    for (int32_t y = 0; y < 8; ++y) {
      EXPECT_EQ(std::memcmp(view.ScanLine(y), whole.ScanLine(y), view.BytesPerLine()), 0)
          << "row " << y << ", before the cut, is as in the intact file";
    }
    const Rgb bottom = view.PixelColor(row.width / 2, row.height - 1);
    EXPECT_NEAR(bottom.red, 128, 8) << "gray below the cut";
    EXPECT_NEAR(bottom.green, 128, 8);
    EXPECT_NEAR(bottom.blue, 128, 8);
  }
}

// What the huge-header row relies on, on any machine: a raster refused its pixels keeps its old ones.
TEST(Raster, ARasterRefusedItsPixelsStaysAsItWas) {
  Raster raster(4, 3);
  raster.MutableScanLine(2)[11] = 7;
  const int32_t side = std::numeric_limits<int32_t>::max();
  EXPECT_EQ(ErrorOf([&] { raster.Resize(side, side); }), messages::kOutOfMemory);
  EXPECT_EQ(raster.Width(), 4);
  EXPECT_EQ(raster.Height(), 3);
  EXPECT_EQ(raster.ScanLine(2)[11], 7);
}

INSTANTIATE_TEST_SUITE_P(Table, BadInput, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

// The limits refuse only what cannot fit: a photo of 200 megapixels (a 600 MB raster) still loads.
TEST(LargePhoto, TwoHundredMegapixelsLoadTransformAndSave) {
  const int width = 16384, height = 12288;
  if (MemoryBudget() != 0 && MemoryBudget() < std::size_t{3} * width * height) {
    GTEST_SKIP() << "this machine has too little memory free";
  }
  TempDir dir;
  JpegFixture f;
  f.width = width;
  f.height = height;
  f.quality = 50;
  WriteBytes(dir.File("large.jpg"), MakeJpeg(f));
  Workspace workspace;
  workspace.LoadPicture(dir.File("large.jpg"));
  EXPECT_EQ(workspace.ViewBitmap().Width(), width);
  EXPECT_EQ(workspace.ViewBitmap().Height(), height);
  workspace.TransformPicture("Sony Ericsson P800");
  workspace.SaveProducedPicture(dir.File("out.jpg"));
  EXPECT_EQ(workspace.Fitted(), (FittedSize{192, 144}));
}

}  // namespace
}  // namespace fenmora
