// HEIF photos the window's job and the batch must decide alike: the same saved bytes or the same message for
// each kind of unusual file (small pictures libheif's encoder stores as one cropped tile, a cropped AVIF, a
// primary image beside a larger one, sizes past 2^30, an image without its size, a grid whose canvas lies
// about its size, a grid with a tile whose data is cut), valid ones equal to libheif's own pixels, refusals
// within bounded memory, and damaged ones the same on every run.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <string>

#include "base/messages.h"
#include "tests/support/child_process.h"
#include "tests/support/error_text.h"
#include "tests/support/heif_fixtures.h"
#include "tests/support/icc_profiles.h"
#include "tests/support/jpeg_fixtures.h"
#include "workspace/batch/batch.h"
#include "workspace/formats/heif/heif_decoder.h"
#include "workspace/pictures/phone_picture.h"
#include "workspace/workspace.h"

namespace fenmora {
namespace {

using test_support::Bytes;
using test_support::ErrorOf;
using test_support::HeifCodec;
using test_support::HeifFixture;
using test_support::HeifImageItem;
using test_support::MappedNow;
using test_support::TempDir;
using test_support::WriteBytes;

const char kModel[] = "Sony Ericsson z1010";
const char kNoSize[] = "the primary image's header gives no size";
const char kCanvasTooLarge[] = "the primary image's canvas is larger than its header's size";

Bytes Heif(const std::function<void(HeifFixture&)>& change) {
  HeifFixture f;
  change(f);
  return test_support::MakeHeif(f);
}

HeifImageItem Coded(HeifCodec codec, int width, int height) {
  return test_support::CodedImageOf(Heif([&](HeifFixture& f) {
    f.codec = codec;
    f.width = width;
    f.height = height;
  }));
}

std::string HeifError(const std::string& file, const std::string& reason) {
  return messages::WithFileNameAndReason(messages::kHeifError, file, reason);
}

// A grid of 2 x 2 tiles of 64 pixels on a 120 x 100 canvas, whose descriptor names another canvas.
Bytes GridWithDescriptorCanvas(uint32_t width, uint32_t height) {
  test_support::HeifGrid grid;
  grid.rows = grid.columns = 2;
  grid.width = 120;
  grid.height = 100;
  grid.descriptorWidth = width;
  grid.descriptorHeight = height;
  const test_support::HevcTile tile =
      test_support::TileOf(Heif([](HeifFixture& f) { f.width = f.height = 64; }), 64, 64);
  grid.tiles.assign(4, tile);
  return test_support::AssembleHeifGrid(grid);
}

// A grid of 2 x 2 tiles of 256 pixels on a 500 x 480 canvas, the second tile's coded data cut to 30 % (its
// length field made to match): libheif's HEVC decoder takes it without a word and never reaches the blocks
// past the cut, which keep what its picture's memory held when allocated.
Bytes GridWithACutTile() {
  constexpr int kSide = 256;
  Bytes rgb(kSide * kSide * 3);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) test_support::HeifFixtureColour(x, y, &rgb[(y * kSide + x) * 3]);
  }
  test_support::HeifGrid grid;
  grid.rows = grid.columns = 2;
  grid.width = 500;
  grid.height = 480;
  grid.tiles.assign(4,
                    test_support::TileOf(test_support::EncodeHeifRgb(kSide, kSide, rgb, 90), kSide, kSide));
  Bytes& data = grid.tiles[1].data;
  data.resize(data.size() * 3 / 10);
  const auto length = static_cast<uint32_t>(data.size() - 4);
  for (int i = 0; i < 4; ++i) data[i] = static_cast<uint8_t>(length >> (24 - 8 * i));
  return test_support::AssembleHeifGrid(grid);
}

// A 100 x 80 photo stored as one tile of 512 x 512, as some encoders tile every photo whatever its size: the
// tile is far larger than the canvas, and libheif must be allowed it.
Bytes SmallPhotoInA512PixelTile() {
  constexpr int kSide = 512;
  Bytes rgb(kSide * kSide * 3);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) test_support::HeifFixtureColour(x, y, &rgb[(y * kSide + x) * 3]);
  }
  test_support::HeifGrid grid;
  grid.width = 100;
  grid.height = 80;
  grid.tiles = {test_support::TileOf(test_support::EncodeHeifRgb(kSide, kSide, rgb, 30), kSide, kSide)};
  return test_support::AssembleHeifGrid(grid);
}

// What became of a photo: the saved picture's bytes, or the message that stopped it.
struct Decision {
  std::string message;
  Bytes picture;
  bool operator==(const Decision&) const = default;
};

void PrintTo(const Decision& decision, std::ostream* out) {
  *out << (decision.message.empty() ? std::to_string(decision.picture.size()) + " bytes" : decision.message);
}

// The window's commands: Load, Transform to the model, Save.
Decision WindowDecides(const std::string& photo, const std::string& output) {
  Workspace workspace;
  Decision decision;
  decision.message = ErrorOf([&] {
    workspace.LoadPicture(photo);
    workspace.TransformPicture(kModel);
    workspace.SaveProducedPicture(output);
  });
  if (decision.message.empty()) decision.picture = test_support::ReadBytes(output);
  return decision;
}

// `fenmora --phone MODEL --output FOLDER PHOTO`, on one decoder.
Decision BatchDecides(const std::string& photo, const std::string& folder) {
  BatchRequest request;
  request.screens = {{kModel, {}}};
  request.outputFolder = folder;
  request.photos = {photo};
  request.workers = 1;
  Decision decision;
  const std::atomic<bool> stop{false};
  RunBatch(
      request, [&](const PhotoOutcome& outcome, const BatchProgress&) { decision.message = outcome.message; },
      stop);
  if (decision.message.empty()) decision.picture = test_support::ReadBytes(OutputFileName(folder, photo));
  return decision;
}

// The view holds libheif's own decode, pixel for pixel.
::testing::AssertionResult HoldsLibheifsDecode(const Raster& view,
                                               const test_support::RgbPicture& reference) {
  if (view.Width() != reference.width || view.Height() != reference.height)
    return ::testing::AssertionFailure() << view.Width() << " x " << view.Height() << " against "
                                         << reference.width << " x " << reference.height;
  for (int32_t y = 0; y < view.Height(); ++y) {
    const uint8_t* want = reference.pixels.data() + static_cast<std::size_t>(y) * view.BytesPerLine();
    if (!std::equal(want, want + view.BytesPerLine(), view.ScanLine(y)))
      return ::testing::AssertionFailure() << "row " << y << " differs";
  }
  return ::testing::AssertionSuccess();
}

struct Row {
  const char* name;
  std::function<Bytes()> make;
  // The message for a file at `path`; none for a file decoded to libheif's own pixels.
  std::function<std::string(const std::string& path)> refusal;
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

std::function<std::string(const std::string&)> Exactly(std::string message) {
  return [message](const std::string&) { return message; };
}

std::function<std::string(const std::string&)> HeifReason(std::string reason) {
  return [reason](const std::string& path) { return HeifError(path, reason); };
}

Bytes Small(int width, int height, int bitDepth = 8, bool alpha = false) {
  return Heif([&](HeifFixture& f) {
    f.width = width;
    f.height = height;
    f.bitDepth = bitDepth;
    f.alpha = alpha;
  });
}

const Row kDecodedRows[] = {
    // libheif's encoder stores each of these as one 64 x 64 tile of a grid whose canvas is the picture.
    {"OneByOne", [] { return Small(1, 1); }, {}},
    {"TwoByTwo", [] { return Small(2, 2); }, {}},
    {"ThreeByFive", [] { return Small(3, 5); }, {}},
    {"SeventeenByNine", [] { return Small(17, 9); }, {}},
    {"TenBitSeventeenByNine", [] { return Small(17, 9, 10); }, {}},
    {"ThreeByFiveWithAlpha", [] { return Small(3, 5, 8, true); }, {}},
    // One image whose coded picture is padded to whole coding blocks: 152 x 104.
    {"CodedLargerThanItsSize", [] { return Small(150, 100); }, {}},
    {"AvifCroppedTo99x67",
     [] {
       HeifImageItem item = Coded(HeifCodec::Av1, 320, 200);
       item.clapWidth = 99;
       item.clapHeight = 67;
       return test_support::AssembleHeifImages({item}, "avif");
     },
     {}},
    {"PrimaryBesideALargerImage",
     [] {
       return test_support::AssembleHeifImages(
           {Coded(HeifCodec::Av1, 17, 9), Coded(HeifCodec::Av1, 160, 100)}, "avif");
     },
     {}},
    // The size limit libheif is given counts the sizes the tiles declare, not the canvas's alone.
    {"SmallPhotoInA512PixelTile", SmallPhotoInA512PixelTile, {}},
};

const Row kRefusedRows[] = {
    {"ClapSidePast2To30",
     [] {
       HeifImageItem item = Coded(HeifCodec::Hevc, 64, 48);
       item.clapWidth = 213;
       item.clapHeight = 1'073'741'823;
       return test_support::AssembleHeifImages({item});
     },
     Exactly(messages::kOutOfMemory)},
    {"IspeSidePast2To30",
     [] {
       HeifImageItem item = Coded(HeifCodec::Hevc, 64, 48);
       item.width = 17;
       item.height = 591'280'483;
       return test_support::AssembleHeifImages({item});
     },
     Exactly(messages::kOutOfMemory)},
    {"IspeRenamed",
     [] {
       Bytes file = Heif([](HeifFixture& f) {
         f.width = 160;
         f.height = 100;
       });
       std::memcpy(&file[test_support::AnyBox(file, "ispe") + 4], "ispx", 4);
       return file;
     },
     HeifReason(kNoSize)},
    // Another image declaring a side of a billion pixels raises the limit libheif is given to it: a canvas
    // of that side must then fit in memory, which no machine's does.
    {"PrimaryBesideAnImageDeclaringABillionSquare",
     [] {
       HeifImageItem other = Coded(HeifCodec::Hevc, 64, 48);
       other.width = other.height = 1'000'000'000;
       return test_support::AssembleHeifImages({Coded(HeifCodec::Hevc, 64, 48), other});
     },
     Exactly(messages::kOutOfMemory)},
    // A canvas of 40000 x 40000 (4.8 GB of planes) under a grid whose header says 120 x 100.
    {"GridCanvasPastItsSize", [] { return GridWithDescriptorCanvas(40000, 40000); },
     HeifReason(kCanvasTooLarge)},
    {"GridCanvasBeyondItsHeader",
     [] { return test_support::ReadBytes(FENMORA_TEST_DATA_DIR "/heif/grid-canvas-beyond-its-header.heic"); },
     HeifReason(kNoSize)},
};

class HeifParity : public ::testing::TestWithParam<Row> {};

TEST_P(HeifParity, TheWindowAndTheBatchDecideAlike) {
  const Row& row = GetParam();
  TempDir dir;
  const std::string input = dir.File("photo.heic");
  WriteBytes(input, row.make());
  const Decision window = WindowDecides(input, dir.File("window.jpg"));
  const Decision batch = BatchDecides(input, dir.path().string());
  EXPECT_EQ(window, batch);
  if (row.refusal) {
    EXPECT_EQ(window.message, row.refusal(input));
    return;
  }
  ASSERT_EQ(window.message, "");
  // The view holds libheif's own decode.
  Workspace workspace;
  workspace.LoadPicture(input);
  EXPECT_TRUE(HoldsLibheifsDecode(workspace.ViewBitmap(),
                                  test_support::LibheifDecode(test_support::ReadBytes(input))));
}

// Set when an allocation fails: a refusal must come from a check, not from running out of what is allowed.
std::atomic<bool> allocationFailed{false};

// Refused at once by both: in a child that may map at most 64 MiB more than it has (the sanitizers' shadow
// memory needs more, so under them only the messages are checked), with no allocation failing on the way.
// Their time is measured by the bench.
class HeifRefusal : public ::testing::TestWithParam<Row> {};

TEST_P(HeifRefusal, TakesLittleMemoryInEither) {
  const Row& row = GetParam();
  TempDir dir;
  const std::string input = dir.File("photo.heic");
  WriteBytes(input, row.make());
  const auto child = test_support::InChild([&]() -> std::string {
#if !defined(FENMORA_PIXELS_ON_HEAP)
    const rlim_t allowed = MappedNow() + (rlim_t{64} << 20);
    const rlimit limit{allowed, allowed};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return "cannot limit the address space";
#endif
    std::set_new_handler([] {
      allocationFailed = true;
      std::set_new_handler(nullptr);
      throw std::bad_alloc();
    });
    const std::string want = row.refusal(input);
    std::string report;
    const Decision window = WindowDecides(input, dir.File("window.jpg"));
    if (window.message != want) report += "window: " + window.message + "; ";
    const Decision batch = BatchDecides(input, dir.path().string());
    if (batch.message != want) report += "batch: " + batch.message + "; ";
    if (allocationFailed) report += "an allocation failed";
    return report;
  });
  EXPECT_EQ(child.report, "");
}

const auto kRowName = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Decoded, HeifParity, ::testing::ValuesIn(kDecodedRows), kRowName);
INSTANTIATE_TEST_SUITE_P(Refused, HeifParity, ::testing::ValuesIn(kRefusedRows), kRowName);
INSTANTIATE_TEST_SUITE_P(Refused, HeifRefusal, ::testing::ValuesIn(kRefusedRows), kRowName);

// The file whose grid names a canvas far beyond its header: its header read refuses it, before any decode.
TEST(HeifHeader, RefusesAPrimaryImageWithoutASizeInOurWords) {
  const Bytes file =
      test_support::ReadBytes(FENMORA_TEST_DATA_DIR "/heif/grid-canvas-beyond-its-header.heic");
  EXPECT_EQ(ErrorOf([&] { ReadHeifHeader(file.data(), file.size(), "hostile.heic"); }),
            HeifError("hostile.heic", kNoSize));
}

// Leaves the heap's free memory holding `fill`, as other work before a decode would.
void Scribble(uint8_t fill) {
  for (int i = 0; i < 8; ++i) {
    std::vector<uint8_t> block(std::size_t{1} << (14 + i), fill);
    EXPECT_EQ(block.back(), fill);
  }
}

// The cut tile's blocks come out the same, whatever memory held before: 20 runs, one picture, whichever
// allocator the process has (the sanitizers' too).
TEST(HeifDamagedGrid, GivesOneResultOverTwentyRunsInTheWindowAndTheBatch) {
  TempDir dir;
  const std::string input = dir.File("photo.heic");
  WriteBytes(input, GridWithACutTile());
  // Distinct results kept in lists: a std::set of byte vectors trips GCC 12's -O3 overread warning.
  std::vector<Bytes> views;
  std::vector<std::pair<std::string, Bytes>> windows;
  std::vector<Bytes> batches;
  const auto keep = [](auto& distinct, auto result) {
    if (std::find(distinct.begin(), distinct.end(), result) == distinct.end())
      distinct.push_back(std::move(result));
  };
  for (int run = 0; run < 20; ++run) {
    Scribble(static_cast<uint8_t>(run * 37));
    Workspace workspace;
    workspace.LoadPicture(input);
    const Raster& view = workspace.ViewBitmap();
    keep(views, Bytes(view.ScanLine(0), view.ScanLine(0) + view.BytesPerLine() * view.Height()));
    Scribble(static_cast<uint8_t>(run * 91));
    const Decision window = WindowDecides(input, dir.File("window.jpg"));
    keep(windows, std::pair{window.message, window.picture});
    Scribble(static_cast<uint8_t>(run * 53));
    keep(batches, EncodePhonePicture(ReadPhotoFile(input), {.screen = LookUpScreen(kModel), .fill = false}));
  }
  EXPECT_EQ(views.size(), 1u);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows.begin()->first, "");
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(*batches.begin(), windows.begin()->second);
}

// Small grids of 32-pixel tiles, one of them cut (its index; -1 for none), as a fuzzer leaves them: HEVC and
// AV1; and sound grids of larger tiles, which are decoded on libheif's tile threads.
struct DamagedGrid {
  const char* name;
  bool av1;
  uint32_t width, height;
  int rows, columns;
  int cutTile;
  int tileSide = 32;
};

Bytes DamagedGridFile(const DamagedGrid& d) {
  const int kTile = d.tileSide;
  test_support::HeifGrid grid;
  grid.rows = d.rows;
  grid.columns = d.columns;
  grid.width = d.width;
  grid.height = d.height;
  for (int i = 0; i < d.rows * d.columns; ++i) {
    Bytes rgb(kTile * kTile * 3);
    for (int y = 0; y < kTile; ++y) {
      for (int x = 0; x < kTile; ++x)
        test_support::HeifFixtureColour(x + 7 * i, y + 3 * i, &rgb[(y * kTile + x) * 3]);
    }
    test_support::HevcTile tile;
    if (d.av1) {
      HeifFixture f;
      f.width = f.height = kTile;
      f.codec = test_support::HeifCodec::Av1;
      const test_support::HeifImageItem item = test_support::CodedImageOf(test_support::MakeHeif(f));
      tile = {item.config, item.data, kTile, kTile};
    } else {
      tile = test_support::TileOf(test_support::EncodeHeifRgb(kTile, kTile, rgb, 90), kTile, kTile);
    }
    grid.tiles.push_back(tile);
  }
  if (d.av1) grid.tileType = "av01", grid.majorBrand = "avif";
  if (d.cutTile < 0) return test_support::AssembleHeifGrid(grid);
  Bytes& data = grid.tiles[static_cast<std::size_t>(d.cutTile)].data;
  data.resize(data.size() * 4 / 10);
  if (!d.av1) {
    const auto length = static_cast<uint32_t>(data.size() - 4);
    for (int i = 0; i < 4; ++i) data[i] = static_cast<uint8_t>(length >> (24 - 8 * i));
  }
  return test_support::AssembleHeifGrid(grid);
}

class HeifDamagedGrids : public ::testing::TestWithParam<DamagedGrid> {};

// Twenty runs of the window's commands and twenty of the batch: one outcome each, the same in both. A grid
// with no tile cut is decoded to the pixels libheif gives on one thread, whether its tiles were decoded on
// threads or not.
TEST_P(HeifDamagedGrids, GiveOneOutcomeOverTwentyRunsOnEachPath) {
  TempDir dir;
  const std::string input = dir.File("photo.heic");
  WriteBytes(input, DamagedGridFile(GetParam()));
  if (GetParam().cutTile < 0 && !GetParam().av1) {
    const test_support::RgbPicture reference = test_support::LibheifDecode(test_support::ReadBytes(input));
    for (int run = 0; run < 20; ++run) {
      Workspace workspace;
      workspace.LoadPicture(input);
      ASSERT_TRUE(HoldsLibheifsDecode(workspace.ViewBitmap(), reference)) << "run " << run;
    }
  }
  std::vector<Decision> windows, batches;
  const auto keep = [](std::vector<Decision>& distinct, Decision decision) {
    if (std::find(distinct.begin(), distinct.end(), decision) == distinct.end())
      distinct.push_back(std::move(decision));
  };
  for (int run = 0; run < 20; ++run) {
    keep(windows, WindowDecides(input, dir.File("window.jpg")));
    const std::string folder = dir.File("batch" + std::to_string(run));
    std::filesystem::create_directory(folder);
    keep(batches, BatchDecides(input, folder));
  }
  EXPECT_EQ(windows.size(), 1u);
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches.front(), windows.front());
}

const DamagedGrid kDamagedGrids[] = {
    {"Hevc120x100", false, 120, 100, 4, 4, 5},
    {"Hevc190x120", false, 190, 120, 4, 6, 8},
    {"Av1120x100", true, 120, 100, 4, 4, 5},
    {"HevcWholeTiles120x100", false, 120, 100, 4, 4, -1},  // no tile cut: small tiles are enough
    // 48 tiles on a canvas that crops the last column and row, as phones store their photos.
    {"HevcSoundTiles500x380", false, 500, 380, 6, 8, -1, 64},
};
INSTANTIATE_TEST_SUITE_P(Table, HeifDamagedGrids, ::testing::ValuesIn(kDamagedGrids),
                         [](const auto& info) { return std::string(info.param.name); });

// A grid whose canvas reaches past its tiles (one tile of 64 x 64 on a canvas of 100 x 90), the second with
// its tile cut too: every canvas pixel no tile covers is black, on every run, and the batch's picture is the
// window's.
TEST(HeifDamagedGrid, ThePartNoTileCoversIsBlack) {
  constexpr int kTile = 64;
  Bytes rgb(kTile * kTile * 3);
  for (int y = 0; y < kTile; ++y) {
    for (int x = 0; x < kTile; ++x) test_support::HeifFixtureColour(x, y, &rgb[(y * kTile + x) * 3]);
  }
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "a cut tile" : "a whole tile");
    test_support::HeifGrid grid;
    grid.width = 100;
    grid.height = 90;
    grid.tiles = {test_support::TileOf(test_support::EncodeHeifRgb(kTile, kTile, rgb, 90), kTile, kTile)};
    if (cut) {
      Bytes& data = grid.tiles[0].data;
      data.resize(data.size() / 2);
      const auto length = static_cast<uint32_t>(data.size() - 4);
      for (int i = 0; i < 4; ++i) data[i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    }
    TempDir dir;
    const std::string input = dir.File("photo.heic");
    WriteBytes(input, test_support::AssembleHeifGrid(grid));
    for (int run = 0; run < 5; ++run) {
      Scribble(static_cast<uint8_t>(run * 71 + 1));
      Workspace workspace;
      ASSERT_EQ(ErrorOf([&] { workspace.LoadPicture(input); }), "");
      const Raster& view = workspace.ViewBitmap();
      ASSERT_EQ(view.Width(), 100);
      ASSERT_EQ(view.Height(), 90);
      int notBlack = 0;
      for (int32_t y = 0; y < view.Height(); ++y) {
        for (int32_t x = 0; x < view.Width(); ++x) {
          if (x < kTile && y < kTile) continue;
          const Rgb colour = view.PixelColour(x, y);
          if (colour.red != 0 || colour.green != 0 || colour.blue != 0) ++notBlack;
        }
      }
      EXPECT_EQ(notBlack, 0) << "run " << run;
    }
    const Decision window = WindowDecides(input, dir.File("window.jpg"));
    ASSERT_EQ(window.message, "");
    EXPECT_EQ(BatchDecides(input, dir.path().string()), window);
  }
}

// A profile past the 4 MB that any photo's profile may take is ignored in a HEIF photo as in a JPEG: the
// pictures are the untagged photo's, byte for byte.
TEST(HeifColours, AProfileOverFourMegabytesLeavesThePictureAsUntagged) {
  TempDir dir;
  const std::string untagged = dir.File("untagged.heic");
  const std::string tagged = dir.File("tagged.heic");
  WriteBytes(untagged, Heif([](HeifFixture&) {}));
  WriteBytes(tagged, Heif([](HeifFixture& f) {
               f.iccProfile = test_support::Enlarged(test_support::P3LikeProfile(), 4'200'000);
             }));
  const Decision plain = WindowDecides(untagged, dir.File("untagged.jpg"));
  ASSERT_EQ(plain.message, "");
  EXPECT_EQ(WindowDecides(tagged, dir.File("tagged.jpg")), plain);
  const PictureTarget target{.screen = LookUpScreen(kModel), .fill = false};
  EXPECT_EQ(EncodePhonePicture(ReadPhotoFile(tagged), target), plain.picture);
}

}  // namespace
}  // namespace fenmora
