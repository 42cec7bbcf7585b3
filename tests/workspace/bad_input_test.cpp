// What a user sees when the photo they open is damaged, unusual or hostile: each file goes through the
// workspace as the program's commands do (load, transform for a phone, save), with one table and one test
// for each outcome. Every test checks the messages, that the answer comes without hanging, and that no file
// on disk changed unless a save succeeded.
#include <gtest/gtest.h>

#include <jpeglib.h>
// clang-format off
#include <jerror.h>
// clang-format on

#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include "base/messages.h"
#include "tests/support/bad_jpegs.h"
#include "tests/support/error_text.h"
#include "tests/support/fixture_difference.h"
#include "tests/support/jpeg_fixtures.h"
#include "workspace/formats/jpeg/jpeg_decoder.h"
#include "workspace/pictures/phone_picture.h"
#include "workspace/system/memory_budget.h"
#include "workspace/workspace.h"

namespace fenmora {
namespace {

using test_support::Bytes;
using test_support::ErrorOf;
using test_support::FixtureColours;
using test_support::JpegError;
using test_support::JpegFixture;
using test_support::MakeJpeg;
using test_support::ReadBytes;
using test_support::RealPhotoPath;
using test_support::Snapshot;
using test_support::TempDir;
using test_support::WorstDifference;
using test_support::WriteBytes;
namespace bad = test_support;

constexpr int kWidth = 64, kHeight = 48;
const std::string kFloatingPoint = messages::kInvalidFloatingPointOperation;
const char kModel[] = "Sony Ericsson z1010";

// --- The files. ---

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

// A camera-sized picture in its least data, every block the same: 71 KB progressive, and 211 bytes
// arithmetic-coded, whose coder writes such a picture in next to nothing.
constexpr int kBlackWidth = 4000, kBlackHeight = 3000;

Bytes AllBlack(bool arithmetic) {
  return MakeJpeg(Fixture([=](JpegFixture& f) {
    f.width = kBlackWidth;
    f.height = kBlackHeight;
    f.black = true;
    f.progressive = !arithmetic;
    f.arithmetic = arithmetic;
  }));
}

constexpr int kHugeSide = 65500;

// --- What the user does with a file, and what every outcome shares. ---

// The user has a photo open and a picture made from it, then opens the file, asks for a picture for a
// phone and saves it over a file of theirs. Each step's message is kept, "" where there was none.
struct Session {
  explicit Session(const Bytes& file, int displayDepth = 24);

  TempDir dir;
  Workspace workspace;
  std::string input = dir.File("photo.jpg");
  std::string output = dir.File("keep.jpg");
  Raster before;  // the view before the file was opened
  std::map<std::string, Bytes> disk;
  std::string loadError, transformError, saveError;
};

Session::Session(const Bytes& file, int displayDepth) : workspace(displayDepth) {
  WriteBytes(dir.File("before.jpg"), Baseline());
  workspace.LoadPicture(dir.File("before.jpg"));
  workspace.TransformPicture("Siemens");
  WriteBytes(output, {1, 2, 3});
  before = workspace.ViewBitmap();
  WriteBytes(input, file);
  disk = Snapshot(dir.path());

  // How long the worst of these files takes is measured by the bench (BadJpeg/*), not here.
  loadError = ErrorOf([&] { workspace.LoadPicture(input); });
  transformError = ErrorOf([&] { workspace.TransformPicture(kModel); });
  saveError = ErrorOf([&] { workspace.SaveProducedPicture(output); });
  EXPECT_EQ(workspace.PictureFileName(), input);
  // Whatever the view holds, every row of it can be drawn.
  const Raster& view = workspace.ViewBitmap();
  bool drawable = true;
  for (int32_t y = 0; y < view.Height() && !view.IsEmpty(); ++y) drawable = drawable && view.ScanLine(y);
  EXPECT_TRUE(drawable);
}

// Nothing is produced or saved, and no file changed.
void ExpectNothingMade(const Session& s) {
  EXPECT_EQ(s.saveError, messages::kNothingToSave);
  EXPECT_EQ(Snapshot(s.dir.path()), s.disk) << "a failed load, transform or save changes no file";
}

// The photo loads at its size, the picture made from it has the fitted size, and the save replaced the
// chosen file and nothing else.
void ExpectDecoded(const Session& s, int width, int height) {
  EXPECT_EQ(s.loadError, "");
  EXPECT_EQ(s.transformError, "");
  EXPECT_EQ(s.saveError, "");
  const Raster& view = s.workspace.ViewBitmap();
  EXPECT_EQ(view.Width(), width);
  EXPECT_EQ(view.Height(), height);
  EXPECT_EQ(s.workspace.Fitted(), FitToScreen(width, height, LookUpScreen(kModel)));
  JpegPicture saved;
  saved.LoadFromFile(s.output);
  EXPECT_EQ(saved.Width(), s.workspace.Fitted().FittedWidth);
  EXPECT_EQ(saved.Height(), s.workspace.Fitted().FittedHeight);
  auto after = Snapshot(s.dir.path());
  after[s.output] = s.disk.at(s.output);
  EXPECT_EQ(after, s.disk) << "the save replaced the chosen file and left nothing else";
  if (s.workspace.DisplayDepth() <= 8) {
    EXPECT_EQ(view.Format(), PixelFormat::Indexed8);
  }
}

// Every table row has a name for the test's name.
template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  return info.param.name;
}

// --- Refused: the load and the transform fail with their messages. ---

struct RefusedRow {
  const char* name;
  std::function<Bytes()> make;
  std::string loadError;
  std::string transformError;
  // Whether the load stops before the view takes the new photo's size.
  bool keepsView = false;
};

void PrintTo(const RefusedRow& row, std::ostream* out) {
  *out << row.name;
}

// The header cannot be read: the photo has no size, the view keeps the previous one and the fit fails.
RefusedRow FailsOnHeader(const char* name, std::function<Bytes()> make, int code) {
  return {name, std::move(make), JpegError(code), kFloatingPoint, true};
}

// The header reads but the pixels do not: the transform decodes again and fails the same way.
RefusedRow FailsOnPixels(const char* name, std::function<Bytes()> make, const std::string& error) {
  return {name, std::move(make), error, error};
}

// The header reads but claims a picture its bytes cannot hold: the load refuses it before the view takes
// the new size, the size is known, and the transform's decode refuses it the same way.
RefusedRow ClaimRefused(const char* name, std::function<Bytes()> make) {
  return {name, std::move(make), messages::kFileTooSmall, messages::kFileTooSmall, true};
}

const RefusedRow kRefused[] = {
    // Not JPEG data at all. An empty file has no header to read; its decode fails.
    {"Empty", [] { return Bytes{}; }, JpegError(JERR_INPUT_EMPTY), kFloatingPoint},
    FailsOnHeader(
        "NotAJpeg", [] { return Bytes{'p', 'l', 'a', 'i', 'n', ' ', 't', 'e', 'x', 't'}; }, JERR_NO_SOI),
    // A picture of a format the program does not read (PNG and WebP are read now).
    FailsOnHeader(
        "GifNamedJpg", [] { return Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}; }, JERR_NO_SOI),
    // Broken headers.
    FailsOnHeader(
        "ZeroWidth", [] { return bad::WithFrameSize(Baseline(), 0, kHeight); }, JERR_EMPTY_IMAGE),
    FailsOnHeader(
        "BogusHuffmanTable", [] { return bad::WithBogusHuffmanTable(Baseline()); }, JERR_BAD_HUFF_TABLE),
    FailsOnPixels(
        "FractionalSampling",
        [] { return bad::WithSampling(bad::WithSampling(Baseline(), 0, 3, 1), 1, 2, 1); },
        JpegError(JERR_FRACT_SAMPLE_NOTIMPL)),
    // Hostile files: each stops at one of our limits. A file far too small for the size it claims is refused
    // on its bytes at the load, before the view is sized for that claim, whatever memory the machine has;
    // the transform's decode finds the same.
    ClaimRefused("HugeDimensions", [] { return bad::WithFrameSize(Baseline(), kHugeSide, kHugeSide); }),
    FailsOnPixels(
        "ProgressiveBomb", [] { return bad::ManyScanProgressive(1024, 1024); }, messages::kTooManyScans),
    // Scans repeated: each repeat refines bits already refined, which libjpeg warns about.
    FailsOnPixels(
        "RepeatedScans", [] { return bad::WithLastScanRepeated(Progressive(), 600); },
        messages::kTooManyWarnings),
    FailsOnPixels("WarningBomb", WarningBomb, messages::kTooManyWarnings),
    ClaimRefused("TinyFileClaimingGigapixels", [] { return bad::ClaimingGigapixels(Progressive()); }),
    FailsOnPixels(
        "LargeWarningBomb", [] { return bad::WithEmptyRestartIntervals(Large(1), 180 * 180); },
        messages::kTooManyWarnings),
};

class Refused : public ::testing::TestWithParam<RefusedRow> {};

TEST_P(Refused, WithItsMessagesAndNothingMadeOrChanged) {
  const RefusedRow& row = GetParam();
  const Session s(row.make());
  EXPECT_EQ(s.loadError, row.loadError);
  // The batch gives the window's first message: its own reading of the same bytes decides the same way.
  EXPECT_EQ(ErrorOf([&] { EncodePhonePicture(ReadPhotoFile(s.input), {.screen = LookUpScreen(kModel)}); }),
            s.loadError);
  EXPECT_EQ(s.transformError, row.transformError);
  ExpectNothingMade(s);
  if (row.keepsView) {
    EXPECT_TRUE(s.workspace.ViewBitmap().SharesPixelsWith(s.before)) << "the view keeps the previous photo";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Refused, ::testing::ValuesIn(kRefused), RowName<RefusedRow>);

// --- Decodes: damaged data decodes as far as libjpeg allows; the pixels are whatever it gives. ---

struct DecodedRow {
  const char* name;
  std::function<Bytes()> make;
  int width = kWidth, height = kHeight;
  int displayDepth = 24;
};

void PrintTo(const DecodedRow& row, std::ostream* out) {
  *out << row.name;
}

const DecodedRow kDecoded[] = {
    {"TruncatedProgressive", [] { return bad::CutInFirstScan(Progressive(), 0.5); }},
    {"DamagedScanData", [] { return bad::WithDamagedScanData(Baseline(), 7); }},
    {"RestartMarkersOutOfOrder", [] { return bad::WithRestartMarkersOutOfOrder(WithRestarts()); }},
    {"LargeDamagedScanData", [] { return bad::WithDamagedScanData(Large(), 3); }, kLargeSide, kLargeSide},
    {"LargeRestartMarkersOutOfOrder", [] { return bad::WithRestartMarkersOutOfOrder(Large(4)); }, kLargeSide,
     kLargeSide},
    // Sound files whose colours are not the fixture's.
    {"LargeAllBlackProgressive", [] { return AllBlack(false); }, kBlackWidth, kBlackHeight},
    {"LargeAllBlackArithmetic", [] { return AllBlack(true); }, kBlackWidth, kBlackHeight},
    {"Gray", [] { return Colours(FixtureColours::Gray); }},
    // Without Adobe's marker nothing says the four channels are YCCK: libjpeg takes them as CMYK.
    {"YcckPlain", [] { return Colours(FixtureColours::Ycck, false); }},
    {"CmykOnAnEightBitDisplay", [] { return Colours(FixtureColours::Cmyk); }, kWidth, kHeight, 8},
};

class Decodes : public ::testing::TestWithParam<DecodedRow> {};

TEST_P(Decodes, LoadsTransformsAndSaves) {
  const DecodedRow& row = GetParam();
  const Session s(row.make(), row.displayDepth);
  ExpectDecoded(s, row.width, row.height);
}

INSTANTIATE_TEST_SUITE_P(Table, Decodes, ::testing::ValuesIn(kDecoded), RowName<DecodedRow>);

// --- DecodesFixture: unusual but sound files show the fixture's colours. ---

struct FixtureRow {
  const char* name;
  std::function<Bytes()> make;
  int tolerance = 40;  // largest channel difference from the fixture's colours
};

void PrintTo(const FixtureRow& row, std::ostream* out) {
  *out << row.name;
}

const FixtureRow kFixtures[] = {
    {"RestartMarkers", WithRestarts},
    {"Progressive", Progressive},
    {"Arithmetic", [] { return MakeJpeg(Fixture([](JpegFixture& f) { f.arithmetic = true; })); }},
    {"ArithmeticProgressive",
     [] { return MakeJpeg(Fixture([](JpegFixture& f) { f.arithmetic = f.progressive = true; })); }},
    {"CmykAdobe", [] { return Colours(FixtureColours::Cmyk); }, 16},
    {"CmykPlain", [] { return Colours(FixtureColours::Cmyk, false); }, 16},
    {"YcckAdobe", [] { return Colours(FixtureColours::Ycck); }, 16},
    {"Sampling1x1", [] { return Sampled(1, 1); }},
    {"Sampling2x1", [] { return Sampled(2, 1); }},
    {"Sampling1x2", [] { return Sampled(1, 2); }},
    {"Sampling2x2", [] { return Sampled(2, 2); }},
    {"Sampling4x1", [] { return Sampled(4, 1); }, 64},
    {"Sampling1x4", [] { return Sampled(1, 4); }, 64},
    {"Sampling4x2", [] { return Sampled(4, 2); }, 64},
    {"Sampling2x4", [] { return Sampled(2, 4); }, 64},
    {"Sampling3x1", [] { return Sampled(3, 1); }, 64},
    {"Sampling1x3", [] { return Sampled(1, 3); }, 64},
    {"Sampling3x2", [] { return Sampled(3, 2); }, 64},
};

class DecodesFixture : public ::testing::TestWithParam<FixtureRow> {};

TEST_P(DecodesFixture, LoadsTransformsAndSavesTheFixturesColours) {
  const FixtureRow& row = GetParam();
  const Session s(row.make());
  ExpectDecoded(s, kWidth, kHeight);
  EXPECT_LE(WorstDifference(s.workspace.ViewBitmap()), row.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Table, DecodesFixture, ::testing::ValuesIn(kFixtures), RowName<FixtureRow>);

// --- DecodesTruncated: a file cut in its first scan shows its rows above the cut and gray below. ---

struct TruncatedRow {
  const char* name;
  std::function<Bytes()> intact;  // the file before it was cut
  double cut;                     // how far into the first scan's data
  int width = kWidth, height = kHeight;
};

void PrintTo(const TruncatedRow& row, std::ostream* out) {
  *out << row.name;
}

const TruncatedRow kTruncated[] = {
    {"Truncated", Baseline, 0.5},
    {"LargeTruncatedEarly", [] { return Large(); }, 0.3, kLargeSide, kLargeSide},
    {"LargeTruncatedLate", [] { return Large(); }, 0.9, kLargeSide, kLargeSide},
    // Far above the least data a picture of its size needs.
    {"PhotoCutAtOnePercent", [] { return ReadBytes(RealPhotoPath()); }, 0.01, 5312, 2988},
};

class DecodesTruncated : public ::testing::TestWithParam<TruncatedRow> {};

TEST_P(DecodesTruncated, LoadsTheRowsAboveTheCutAndGrayBelow) {
  const TruncatedRow& row = GetParam();
  const Bytes intact = row.intact();
  const Session s(bad::CutInFirstScan(intact, row.cut));
  ExpectDecoded(s, row.width, row.height);
  const Raster& view = s.workspace.ViewBitmap();
  const Raster whole = DecodeJpeg(intact.data(), intact.size(), 24);
  for (int32_t y = 0; y < 8; ++y) {
    EXPECT_EQ(std::memcmp(view.ScanLine(y), whole.ScanLine(y), view.BytesPerLine()), 0)
        << "row " << y << ", before the cut, is as in the intact file";
  }
  const Rgb bottom = view.PixelColour(row.width / 2, row.height - 1);
  EXPECT_NEAR(bottom.red, 128, 8) << "gray below the cut";
  EXPECT_NEAR(bottom.green, 128, 8);
  EXPECT_NEAR(bottom.blue, 128, 8);
}

INSTANTIATE_TEST_SUITE_P(Table, DecodesTruncated, ::testing::ValuesIn(kTruncated), RowName<TruncatedRow>);

// --- RefusedOrDecodes: JPEG processes that libjpeg-turbo decodes only in some versions and builds. ---

struct ProcessRow {
  const char* name;
  std::function<Bytes()> make;
};

void PrintTo(const ProcessRow& row, std::ostream* out) {
  *out << row.name;
}

const ProcessRow kProcesses[] = {
    {"TwelveBit", [] { return bad::WithPrecision(Baseline(), 12); }},
    {"Lossless", [] { return bad::WithFrameMarker(Baseline(), 0xC3); }},
};

class RefusedOrDecodes : public ::testing::TestWithParam<ProcessRow> {};

TEST_P(RefusedOrDecodes, WithAJpegErrorOrLikeAnyPhoto) {
  const Session s(GetParam().make());
  if (s.loadError.empty()) {
    ExpectDecoded(s, kWidth, kHeight);
    return;
  }
  EXPECT_EQ(s.loadError.rfind("Erreur JPEG #", 0), 0u) << s.loadError;
  EXPECT_TRUE(s.transformError == kFloatingPoint || s.transformError == s.loadError) << s.transformError;
  ExpectNothingMade(s);
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedOrDecodes, ::testing::ValuesIn(kProcesses), RowName<ProcessRow>);

// --- The limits refuse only what cannot fit. ---

// A photo of 200 megapixels (a 600 MB raster) still loads.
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
