// HEIF photos through the workspace as the window's commands use it: each fixture loads to exactly the pixels
// libheif's own decode gives, then fits and saves like any photo; damaged and hostile files end in their
// message, quickly and within bounded memory, and change nothing.
#include <gtest/gtest.h>
#include <jpeglib.h>
// clang-format off
#include <jerror.h>
// clang-format on
#include <sys/resource.h>

#include <functional>
#include <string>

#include "base/messages.h"
#include "tests/support/child_process.h"
#include "tests/support/error_text.h"
#include "tests/support/heif_fixtures.h"
#include "tests/support/icc_profiles.h"
#include "tests/support/jpeg_fixtures.h"
#include "workspace/formats/heif/heif_decoder.h"
#include "workspace/pictures/phone_picture.h"
#include "workspace/pixels/stretch.h"
#include "workspace/system/memory_budget.h"
#include "workspace/workspace.h"

namespace fenmora {
namespace {

using test_support::Bytes;
using test_support::ErrorOf;
using test_support::HeifCodec;
using test_support::HeifFixture;
using test_support::MakeHeif;
using test_support::MappedNow;
using test_support::TempDir;
using test_support::WriteBytes;

const char kModel[] = "Sony Ericsson z1010";

Bytes Heif(const std::function<void(HeifFixture&)>& change = {}) {
  HeifFixture f;
  if (change) change(f);
  return MakeHeif(f);
}

// A grid of 3 x 2 tiles of 64 pixels on a 150 x 100 canvas: the right column and the bottom row are cropped.
Bytes Grid() {
  Bytes rgb(150 * 100 * 3);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 150; ++x) test_support::HeifFixtureColour(x, y, &rgb[(y * 150 + x) * 3]);
  }
  return test_support::MakeHeifGrid(150, 100, rgb, 64, 90);
}

// The canvas's item list and tiles of Grid(), to be made hostile.
test_support::HeifGrid GridParts() {
  test_support::HeifGrid grid;
  grid.rows = 2;
  grid.columns = 2;
  grid.width = 120;
  grid.height = 100;
  for (int i = 0; i < 4; ++i)
    grid.tiles.push_back(test_support::TileOf(Heif([](HeifFixture& f) { f.width = f.height = 64; }), 64, 64));
  return grid;
}

std::string HeifError(const std::string& file, const std::string& reason) {
  return messages::WithFileNameAndReason(messages::kHeifError, file, reason);
}

Bytes WithBoxSize(const char type[4], uint32_t size) {
  const Bytes good = Heif();
  return test_support::WithBoxSize(good, test_support::TopLevelBox(good, type), size);
}

// --- Good files: the view holds libheif's own decode, and a picture is made and saved from it. ---

struct DecodedRow {
  const char* name;
  std::function<Bytes()> make;
  int width, height;  // upright
  Bytes profile;
};

void PrintTo(const DecodedRow& row, std::ostream* out) {
  *out << row.name;
}

const DecodedRow kDecoded[] = {
    {"Plain", [] { return Heif(); }, 64, 48, {}},
    // Exif numbering: 2 mirrored, 3 upside down, 5 turned and mirrored, 6 turned a quarter clockwise.
    {"Mirrored", [] { return Heif([](HeifFixture& f) { f.orientation = 2; }); }, 64, 48, {}},
    {"UpsideDown", [] { return Heif([](HeifFixture& f) { f.orientation = 3; }); }, 64, 48, {}},
    {"TurnedAndMirrored", [] { return Heif([](HeifFixture& f) { f.orientation = 5; }); }, 48, 64, {}},
    {"Turned", [] { return Heif([](HeifFixture& f) { f.orientation = 6; }); }, 48, 64, {}},
    {"WithProfile",
     [] { return Heif([](HeifFixture& f) { f.iccProfile = test_support::IccProfileBytes(); }); }, 64, 48,
     test_support::IccProfileBytes()},
    {"TenBit", [] { return Heif([](HeifFixture& f) { f.bitDepth = 10; }); }, 64, 48, {}},
    {"WithAlpha", [] { return Heif([](HeifFixture& f) { f.alpha = true; }); }, 64, 48, {}},
    {"OddSizes", [] { return Heif([](HeifFixture& f) { f.width = 33, f.height = 17; }); }, 33, 17, {}},
    {"Avif",
     [] { return Heif([](HeifFixture& f) { f.codec = HeifCodec::Av1, f.width = 35, f.height = 19; }); },
     35,
     19,
     {}},
    {"GridOfTiles", Grid, 150, 100, {}},
    // The last box may claim more than the file holds: what its items need is there.
    {"MdatBoxRunningPastTheEnd", [] { return WithBoxSize("mdat", 0xFFFFFFF0u); }, 64, 48, {}},
};

// A HEIF photo's ICC profile is a JPEG's: the produced picture is the reference transform of the sampled
// pixels, and the batch's file is the window's.
TEST(HeifColours, AProfileConvertsThePictureAsForAJpegInTheWindowAndTheBatch) {
  const Bytes profile = test_support::P3LikeProfile();
  const Bytes file = Heif([&](HeifFixture& f) { f.iccProfile = profile; });
  TempDir dir;
  const std::string input = dir.File("photo.heic");
  WriteBytes(input, file);
  Workspace workspace;
  workspace.LoadPicture(input);
  workspace.TransformPicture(kModel);
  const Raster produced = workspace.ProducedRaster();
  const Raster& view = workspace.ViewBitmap();
  const std::vector<int32_t> xs = NearestIndices(produced.Width(), view.Width());
  const std::vector<int32_t> ys = NearestIndices(produced.Height(), view.Height());
  Bytes sampled;
  for (const int32_t y : ys) {
    for (const int32_t x : xs) {
      const Rgb c = view.PixelColour(x, y);
      sampled.insert(sampled.end(), {c.red, c.green, c.blue});
    }
  }
  const Bytes expected = test_support::ReferenceToSrgb(profile, 3, false, sampled.data(), sampled.size() / 3);
  ASSERT_EQ(produced.Width() * produced.Height() * 3, static_cast<int32_t>(expected.size()));
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), produced.ScanLine(0)));
  EXPECT_NE(expected, sampled) << "the profile changes colours";

  const std::string saved = dir.File("window.jpg");
  workspace.SaveProducedPicture(saved);
  const PhotoFile photo = ReadPhotoFile(input);
  EXPECT_EQ(EncodePhonePicture(photo, {.screen = LookUpScreen(kModel), .fill = false}),
            test_support::ReadBytes(saved));
}

class HeifDecodes : public ::testing::TestWithParam<DecodedRow> {};

TEST_P(HeifDecodes, ToLibheifsOwnPixelsAndFitsAndSavesLikeAnyPhoto) {
  const DecodedRow& row = GetParam();
  const Bytes file = row.make();
  const test_support::RgbPicture reference = test_support::LibheifDecode(file);
  TempDir dir;
  // Taken for its content: the name plays no part.
  const std::string input = dir.File("photo.jpg");
  WriteBytes(input, file);
  Workspace workspace;
  ASSERT_EQ(ErrorOf([&] { workspace.LoadPicture(input); }), "");
  ASSERT_NE(workspace.SourcePicture(), nullptr);
  EXPECT_EQ(workspace.SourcePicture()->Format(), PhotoFormat::Heif);
  EXPECT_EQ(workspace.SourcePicture()->Profile().bytes, row.profile);
  const Raster& view = workspace.ViewBitmap();
  ASSERT_EQ(view.Width(), row.width);
  ASSERT_EQ(view.Height(), row.height);
  ASSERT_EQ(reference.width, row.width);
  ASSERT_EQ(reference.height, row.height);
  EXPECT_EQ(view.Format(), PixelFormat::Rgb24);
  for (int32_t y = 0; y < view.Height(); ++y) {
    const uint8_t* want = reference.pixels.data() + static_cast<std::size_t>(y) * view.BytesPerLine();
    ASSERT_TRUE(std::equal(want, want + view.BytesPerLine(), view.ScanLine(y))) << "row " << y;
  }

  ASSERT_EQ(ErrorOf([&] { workspace.TransformPicture(kModel); }), "");
  EXPECT_EQ(workspace.Fitted(), FitToScreen(row.width, row.height, LookUpScreen(kModel)));
  const std::string output = dir.File("phone.jpg");
  ASSERT_EQ(ErrorOf([&] { workspace.SaveProducedPicture(output); }), "");
  JpegPicture saved;
  saved.LoadFromFile(output);
  EXPECT_EQ(saved.Width(), workspace.Fitted().FittedWidth);
  EXPECT_EQ(saved.Height(), workspace.Fitted().FittedHeight);
}

INSTANTIATE_TEST_SUITE_P(Table, HeifDecodes, ::testing::ValuesIn(kDecoded),
                         [](const auto& info) { return std::string(info.param.name); });

// Found by the fuzzer: an nclx box whose values libheif refuses. Its header still reads, without colour
// facts, and nothing libheif handed over is left behind (the sanitizer stage's leak check runs this in
// process).
TEST(HeifHeader, AnNclxBoxLibheifRefusesGivesNoColourFactsAndLeaksNothing) {
  const Bytes file = test_support::ReadBytes(FENMORA_TEST_DATA_DIR "/heif/nclx-refused-values.heic");
  const HeifHeader header = ReadHeifHeader(file.data(), file.size(), "nclx-refused-values.heic");
  EXPECT_FALSE(header.colour.hasNclx);
}

TEST(HeifHeader, GivesTheUprightSizeAndTheColourFacts) {
  const Bytes turned = Heif([](HeifFixture& f) {
    f.orientation = 6;
    f.bitDepth = 10;
    f.alpha = true;
    f.iccProfile = test_support::IccProfileBytes();
  });
  const HeifHeader header = ReadHeifHeader(turned.data(), turned.size(), "turned.heic");
  EXPECT_EQ(header.width, 48);
  EXPECT_EQ(header.height, 64);
  EXPECT_EQ(header.bitDepth, 10);
  EXPECT_TRUE(header.hasAlpha);
  EXPECT_EQ(header.colour.iccProfile, test_support::IccProfileBytes());

  // libheif's AV1 encoder describes the colours with an nclx box instead of a profile.
  const Bytes avif = Heif([](HeifFixture& f) { f.codec = HeifCodec::Av1; });
  const HeifHeader described = ReadHeifHeader(avif.data(), avif.size(), "photo.avif");
  EXPECT_TRUE(described.colour.iccProfile.empty());
  EXPECT_TRUE(described.colour.hasNclx);
}

// --- Refused: damaged and hostile files end in their messages, fast, within bounded memory. ---

// Whether the row's file is decided on its header (the photo then has no size, so the transform's fit fails)
// or when its pixels are decoded (the transform decodes again and fails the same way).
enum class FailsOn { Header, Pixels };

struct RefusedRow {
  const char* name;
  std::function<Bytes()> make;
  // The load's message for a file at `path`.
  std::function<std::string(const std::string& path)> message;
  FailsOn failsOn;
};

void PrintTo(const RefusedRow& row, std::ostream* out) {
  *out << row.name;
}

// libheif's reason, whatever its wording: the message names the file and gives a reason.
std::function<std::string(const std::string&)> AnyHeifReason() {
  return {};
}

std::function<std::string(const std::string&)> Exactly(std::string message) {
  return [message](const std::string&) { return message; };
}

Bytes Cut(const Bytes& file, double fraction) {
  return Bytes(file.begin(), file.begin() + static_cast<long>(file.size() * fraction));
}

Bytes Hostile(const std::function<void(test_support::HeifGrid&)>& change) {
  test_support::HeifGrid grid = GridParts();
  change(grid);
  return test_support::AssembleHeifGrid(grid);
}

const RefusedRow kRefused[] = {
    {"TruncatedInTheHeader", [] { return Cut(Heif(), 0.2); }, AnyHeifReason(), FailsOn::Header},
    {"TruncatedInThePixels", [] { return Cut(Heif(), 0.9); }, AnyHeifReason(), FailsOn::Header},
    // An ftyp box with no HEIF brand (an MP4's) is not taken for HEIF: libjpeg finds no JPEG in it.
    {"NotAHeifBrand",
     [] {
       Bytes file = Heif();
       std::copy_n("isomisom", 8, file.begin() + 8);
       std::copy_n("isom", 4, file.begin() + 16);
       std::copy_n("isom", 4, file.begin() + 20);
       std::copy_n("isom", 4, file.begin() + 24);
       return file;
     },
     Exactly(test_support::JpegError(JERR_NO_SOI)), FailsOn::Header},
    {"MetaBoxOfHugeSize", [] { return WithBoxSize("meta", 0xFFFFFFF0u); }, AnyHeifReason(), FailsOn::Header},
    {"MetaBoxOfSizeZero", [] { return WithBoxSize("meta", 0); }, AnyHeifReason(), FailsOn::Header},
    {"BoxOfSizeOne",  // a 64-bit size follows, and it is huge
     [] { return WithBoxSize("meta", 1); }, AnyHeifReason(), FailsOn::Header},
    {"GridClaimingAHugeCanvas",
     [] { return Hostile([](test_support::HeifGrid& g) { g.width = g.height = 30000; }); },
     Exactly(messages::kOutOfMemory), FailsOn::Pixels},
    // Found by the fuzzer: the primary grid's header gives no size while its descriptor names a canvas of
    // gigabytes, which libheif would allocate (and fill from nothing for seconds) before the size check.
    {"GridCanvasBeyondItsHeader",
     [] { return test_support::ReadBytes(FENMORA_TEST_DATA_DIR "/heif/grid-canvas-beyond-its-header.heic"); },
     AnyHeifReason(), FailsOn::Header},
    {"GridClaimingAnImpossibleCanvas",
     [] { return Hostile([](test_support::HeifGrid& g) { g.width = g.height = 0xFFFFFFF0u; }); },
     AnyHeifReason(), FailsOn::Header},
    {"GridWithATileMissing",
     [] { return Hostile([](test_support::HeifGrid& g) {
            g.references = {1, 2, 3};
          }); }, AnyHeifReason(),
     FailsOn::Pixels},
    {"GridReferencingNoSuchTile",
     [] { return Hostile([](test_support::HeifGrid& g) {
            g.references = {1, 2, 3, 9};
          }); }, AnyHeifReason(),
     FailsOn::Pixels},
    {"GridReferencingItself",
     [] { return Hostile([](test_support::HeifGrid& g) {
            g.references = {1, 2, 3, 5};
          }); }, AnyHeifReason(),
     FailsOn::Pixels},
    {"TilesOfAnotherCodec", [] { return Hostile([](test_support::HeifGrid& g) { g.tileType = "av01"; }); },
     AnyHeifReason(), FailsOn::Header},
    {"TilesOfAnUnknownCodec", [] { return Hostile([](test_support::HeifGrid& g) { g.tileType = "zzzz"; }); },
     AnyHeifReason(), FailsOn::Pixels},
};

class HeifRefused : public ::testing::TestWithParam<RefusedRow> {};

#if !defined(FENMORA_PIXELS_ON_HEAP)
constexpr rlim_t kMemoryAllowed = rlim_t{512} << 20;
#endif

TEST_P(HeifRefused, WithItsMessageInBoundedMemoryAndNothingMade) {
  const RefusedRow& row = GetParam();
  const Bytes file = row.make();
  TempDir dir;
  const std::string input = dir.File("photo.heic");
  WriteBytes(input, file);
  const std::string output = dir.File("keep.jpg");
  WriteBytes(output, {1, 2, 3});
  const std::string floatingPoint = messages::kInvalidFloatingPointOperation;

  // In a child that may map at most 512 MiB more than it has now; the address-space limit would stop the
  // sanitizers' own shadow memory, so under them only the messages and the time are checked.
  const auto child = test_support::InChild([&]() -> std::string {
#if !defined(FENMORA_PIXELS_ON_HEAP)
    const rlimit limit{MappedNow() + kMemoryAllowed, MappedNow() + kMemoryAllowed};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return "cannot limit the address space";
#endif
    Workspace workspace;
    const std::string loadError = ErrorOf([&] { workspace.LoadPicture(input); });
    const std::string transformError = ErrorOf([&] { workspace.TransformPicture(kModel); });
    const std::string saveError = ErrorOf([&] { workspace.SaveProducedPicture(output); });
    std::string report;
    const std::string prefix = HeifError(input, "");
    const bool loadRight = row.message ? loadError == row.message(input)
                                       : loadError.rfind(prefix, 0) == 0 && loadError.size() > prefix.size();
    if (!loadRight) report += "load: " + loadError + "; ";
    const std::string wantTransform = row.failsOn == FailsOn::Header ? floatingPoint : loadError;
    if (transformError != wantTransform) report += "transform: " + transformError + "; ";
    if (saveError != messages::kNothingToSave) report += "save: " + saveError + "; ";
    return report;
  });
  EXPECT_EQ(child.report, "");
  EXPECT_EQ(test_support::ReadBytes(output), (Bytes{1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(Table, HeifRefused, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fenmora
