// PNG and WebP photos through the window's workspace and the batch's phone picture: each fixture loads to
// exactly the library's own pixels laid over white and turned upright, and the batch's file is the window's;
// damaged and hostile files end in one line, within bounded memory, in both, and change nothing.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "base/messages.h"
#include "screens/fill_crop.h"
#include "tests/support/child_process.h"
#include "tests/support/error_text.h"
#include "tests/support/icc_profiles.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/png_webp_fixtures.h"
#include "workspace/formats/webp/webp_decoder.h"
#include "workspace/formats/webp/webp_frames.h"
#include "workspace/pictures/phone_picture.h"
#include "workspace/workspace.h"

namespace fenmora {
namespace {

using test_support::Bytes;
using test_support::ErrorOf;
using test_support::MappedNow;
using test_support::PngFixture;
using test_support::TempDir;
using test_support::WebpFixture;
using test_support::WriteBytes;

const char kModel[] = "Sony Ericsson z1010";

struct DecodedRow {
  const char* name;
  std::function<Bytes()> make;
  PhotoFormat format;
  int orientation;  // what the file's Exif data says, 1 when it has none
  Bytes profile;    // what the picture's profile must be
};

void PrintTo(const DecodedRow& row, std::ostream* out) {
  *out << row.name;
}

DecodedRow Png(const char* name, PngFixture f) {
  const int orientation = f.orientation ? f.orientation : 1;
  Bytes profile = f.iccProfile;
  return {name, [f] { return test_support::MakePng(f); }, PhotoFormat::Png, orientation, profile};
}

DecodedRow Webp(const char* name, WebpFixture f) {
  const int orientation = f.orientation ? f.orientation : 1;
  Bytes profile = f.iccProfile;
  return {name, [f] { return test_support::MakeWebp(f); }, PhotoFormat::Webp, orientation, profile};
}

DecodedRow Animation(const char* name, test_support::WebpAnimation a) {
  return {name, [a] { return test_support::MakeWebpAnimation(a); }, PhotoFormat::Webp, 1, {}};
}

WebpFixture Still(const std::function<void(WebpFixture&)>& change = {}) {
  WebpFixture f;
  if (change) change(f);
  return f;
}

PngFixture Type(uint8_t colourType, uint8_t bitDepth) {
  PngFixture f;
  f.colourType = colourType;
  f.bitDepth = bitDepth;
  return f;
}

PngFixture With(PngFixture f, const std::function<void(PngFixture&)>& change) {
  change(f);
  return f;
}

std::vector<DecodedRow> DecodedRows() {
  std::vector<DecodedRow> rows = {
      Png("PngGray1", Type(0, 1)),
      Png("PngGray2", Type(0, 2)),
      Png("PngGray4", Type(0, 4)),
      Png("PngGray8", Type(0, 8)),
      Png("PngGray16", Type(0, 16)),
      Png("PngRgb8", Type(2, 8)),
      Png("PngRgb16", Type(2, 16)),
      Png("PngPalette1", Type(3, 1)),
      Png("PngPalette2", Type(3, 2)),
      Png("PngPalette4", Type(3, 4)),
      Png("PngPalette8", Type(3, 8)),
      Png("PngGrayAlpha8", Type(4, 8)),
      Png("PngGrayAlpha16", Type(4, 16)),
      Png("PngRgba8", Type(6, 8)),
      Png("PngRgba16", Type(6, 16)),
      Png("PngPalette8WithTrns", With(Type(3, 8), [](PngFixture& f) { f.trns = true; })),
      Png("PngPalette2WithTrns", With(Type(3, 2), [](PngFixture& f) { f.trns = true; })),
      Png("PngGray8WithTrns", With(Type(0, 8), [](PngFixture& f) { f.trns = true; })),
      Png("PngRgb16WithTrns", With(Type(2, 16), [](PngFixture& f) { f.trns = true; })),
      Png("PngInterlacedRgb8", With(Type(2, 8), [](PngFixture& f) { f.interlaced = true; })),
      Png("PngInterlacedGray1", With(Type(0, 1), [](PngFixture& f) { f.interlaced = true; })),
      Png("PngInterlacedRgba16", With(Type(6, 16), [](PngFixture& f) { f.interlaced = true; })),
      Png("PngInterlacedPalette4WithTrns",
          With(Type(3, 4), [](PngFixture& f) { f.interlaced = f.trns = true; })),
      Png("PngOnePixel", With(Type(2, 8), [](PngFixture& f) { f.width = f.height = 1; })),
      Png("PngOnePixelInterlaced", With(Type(6, 8),
                                        [](PngFixture& f) {
                                          f.width = f.height = 1;
                                          f.interlaced = true;
                                        })),
      Png("PngWithProfile",
          With(Type(2, 8), [](PngFixture& f) { f.iccProfile = test_support::P3LikeProfile(); })),
      // A gray photo's profile is kept and not used, as a gray JPEG's.
      Png("PngGrayWithProfile",
          With(Type(0, 8), [](PngFixture& f) { f.iccProfile = test_support::GrayProfile(); })),
      Png("PngTurnedByExif", With(Type(2, 8), [](PngFixture& f) { f.orientation = 6; })),
      Png("PngTransparentAndTurnedByExif", With(Type(6, 8), [](PngFixture& f) { f.orientation = 8; })),
      Png("PngInterlacedUpsideDown", With(Type(2, 16),
                                          [](PngFixture& f) {
                                            f.orientation = 3;
                                            f.interlaced = true;
                                          })),
      // gAMA and cHRM alone change nothing.
      Png("PngWithGammaAndChromaticities",
          With(Type(2, 8),
               [](PngFixture& f) {
                 f.chunksBeforeData = test_support::PngChunk("gAMA", {0, 0, 0xAF, 0xC8});
                 const Bytes chrm = test_support::PngChunk("cHRM", Bytes(32, 0x10));
                 f.chunksBeforeData.insert(f.chunksBeforeData.end(), chrm.begin(), chrm.end());
               })),
      Webp("WebpLossy", Still()),
      Webp("WebpLossless", Still([](WebpFixture& f) { f.lossless = true; })),
      Webp("WebpLossyWithAlpha", Still([](WebpFixture& f) { f.alpha = true; })),
      Webp("WebpLosslessWithAlpha", Still([](WebpFixture& f) { f.lossless = f.alpha = true; })),
      Webp("WebpWithProfile", Still([](WebpFixture& f) { f.iccProfile = test_support::P3LikeProfile(); })),
      Webp("WebpTurnedByExif", Still([](WebpFixture& f) { f.orientation = 6; })),
      // Some writers keep the JPEG segment's "Exif\0\0" before the TIFF block.
      Webp("WebpTurnedByExifAfterAnExifHeader", Still([](WebpFixture& f) {
             f.orientation = 8;
             f.exifHeader = true;
           })),
      Webp("WebpMirroredByExif", Still([](WebpFixture& f) {
             f.alpha = true;
             f.orientation = 2;
           })),
      Webp("WebpAnimated", Still([](WebpFixture& f) { f.animated = true; })),
      Webp("WebpAnimatedWithAlpha", Still([](WebpFixture& f) { f.lossless = f.alpha = f.animated = true; })),
      Webp("WebpOnePixel", Still([](WebpFixture& f) { f.width = f.height = 1; })),
      // Fed to libwebp a band of the file at a time, as the decode is: the same pixels as in one call.
      Webp("WebpLossyInBands", Still([](WebpFixture& f) { f.width = 900, f.height = 700; })),
      Webp("WebpLosslessWithAlphaInBands",
           Still([](WebpFixture& f) { f.width = 900, f.height = 700, f.lossless = f.alpha = true; })),
      // An animation's first frame need not cover its canvas: the rest is background, white here as
      // libwebp's transparent canvas laid over white.
      Animation("WebpAnimationFirstFrameInsideTheCanvas",
                {.canvasWidth = 100, .canvasHeight = 80, .frames = {{10, 6, 37, 23}, {0, 0, 60, 50}}}),
      Animation("WebpAnimationTransparentFirstFrameInTheCorner",
                {.canvasWidth = 64,
                 .canvasHeight = 48,
                 .frames = {{26, 24, 38, 24}, {0, 0, 20, 20}},
                 .lossless = true,
                 .alpha = true}),
      Animation("WebpAnimationLossyWithAlphaOnALargerCanvas",
                {.canvasWidth = 90, .canvasHeight = 70, .frames = {{50, 46, 40, 24}}, .alpha = true}),
  };
  return rows;
}

class PngWebpDecodes : public ::testing::TestWithParam<DecodedRow> {};

TEST_P(PngWebpDecodes, ToTheLibrarysOwnPixelsOverWhiteAndTheBatchSavesTheWindowsFile) {
  const DecodedRow& row = GetParam();
  const Bytes file = row.make();
  const test_support::RgbImage reference = row.format == PhotoFormat::Png
                                               ? test_support::LibspngReference(file, row.orientation)
                                               : test_support::LibwebpReference(file, row.orientation);
  TempDir dir;
  // Taken for its content: the name plays no part.
  const std::string input = dir.File("photo.jpg");
  WriteBytes(input, file);
  Workspace workspace;
  ASSERT_EQ(ErrorOf([&] { workspace.LoadPicture(input); }), "");
  EXPECT_EQ(workspace.SourcePicture()->Format(), row.format);
  EXPECT_EQ(workspace.SourcePicture()->Profile().bytes, row.profile);
  const Raster& view = workspace.ViewBitmap();
  ASSERT_EQ(view.Width(), reference.width);
  ASSERT_EQ(view.Height(), reference.height);
  ASSERT_EQ(view.Format(), PixelFormat::Rgb24);
  for (int32_t y = 0; y < view.Height(); ++y) {
    const uint8_t* want = reference.pixels.data() + static_cast<std::size_t>(y) * view.BytesPerLine();
    ASSERT_TRUE(std::equal(want, want + view.BytesPerLine(), view.ScanLine(y))) << "row " << y;
  }

  ASSERT_EQ(ErrorOf([&] { workspace.TransformPicture(kModel); }), "");
  const std::string saved = dir.File("window.jpg");
  ASSERT_EQ(ErrorOf([&] { workspace.SaveProducedPicture(saved); }), "");
  const PhotoFile photo = ReadPhotoFile(input);
  EXPECT_EQ(photo.format, row.format);
  EXPECT_EQ(EncodePhonePicture(photo, {.screen = LookUpScreen(kModel), .fill = false}),
            test_support::ReadBytes(saved));

  // The smooth picture too: the window's from the decode it made at the load, the batch's from the bytes.
  workspace.SetSmoothPicture(true);
  ASSERT_EQ(ErrorOf([&] { workspace.TransformPicture(kModel); }), "");
  const std::string smooth = dir.File("smooth.jpg");
  ASSERT_EQ(ErrorOf([&] { workspace.SaveProducedPicture(smooth); }), "");
  EXPECT_EQ(EncodePhonePicture(photo, {.screen = LookUpScreen(kModel), .fill = false, .smooth = true}),
            test_support::ReadBytes(smooth));
}

INSTANTIATE_TEST_SUITE_P(Table, PngWebpDecodes, ::testing::ValuesIn(DecodedRows()),
                         [](const auto& info) { return std::string(info.param.name); });

// The photo the window loads from `input`, as its view holds it, saved as a PNG in `dir`: its path.
std::string WindowsViewAsPng(const std::string& input, const TempDir& dir) {
  Workspace workspace;
  workspace.LoadPicture(input);
  const Raster& view = workspace.ViewBitmap();
  Bytes rgb;
  for (int32_t y = 0; y < view.Height(); ++y)
    rgb.insert(rgb.end(), view.ScanLine(y), view.ScanLine(y) + view.BytesPerLine());
  const std::string png = dir.File("view.png");
  WriteBytes(png, test_support::EncodePngRgb(view.Width(), view.Height(), rgb, 1));
  return png;
}

// A filled picture samples rows and columns of a crop: the batch's rows, decoded a row at a time, are the
// window's.
TEST(PngRows, AFilledPictureOfATallPhotoSamplesTheRowsTheWindowShows) {
  for (const bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
    PngFixture f = Type(6, 8);
    f.width = 40;
    f.height = 333;
    f.interlaced = interlaced;
    TempDir dir;
    const std::string input = dir.File("tall.png");
    WriteBytes(input, test_support::MakePng(f));
    const PictureTarget target{.screen = {50, 50}, .fill = true};
    const std::vector<uint8_t> batch = EncodePhonePicture(ReadPhotoFile(input), target);
    // The same picture made from the window's decoded photo: a fill of a photo of the same pixels as a JPEG
    // would need the JPEG's own decode, so the raster is compared through the batch of its pixels instead.
    EXPECT_EQ(batch, EncodePhonePicture(ReadPhotoFile(WindowsViewAsPng(input, dir)), target));
  }
}

// An animation's canvas is bound by what its frames cover: past 4096 x 4096 pixels, at least one pixel in 64.
TEST(WebpAnimationCanvas, IsAllowedUpToSixtyFourTimesWhatItsFramesCover) {
  struct Case {
    int canvasWidth, canvasHeight;
    std::vector<test_support::WebpFrameRect> frames;
    bool allowed;
  };
  const Case cases[] = {
      {4096, 4096, {{0, 0, 2, 2}}, true},        // any frames: the canvas is not past the floor
      {4096, 4098, {{0, 0, 2, 2}}, false},       // past it, over a frame of 4 pixels
      {8192, 8192, {{0, 0, 1024, 1024}}, true},  // exactly 64 times its one frame
      {8192, 8192, {{0, 0, 1024, 1022}}, false},
      // Every frame counts, not the first alone, and a pixel that several cover counts once.
      {8192, 8192, {{0, 0, 1024, 510}, {0, 510, 1024, 514}}, true},
      {8192, 8192, {{0, 0, 1024, 510}, {0, 0, 1024, 514}}, false},
      {8192, 8192, {{0, 0, 1024, 512}, {0, 256, 1024, 512}, {0, 512, 1024, 256}}, false},   // 768 rows
      {8192, 8192, {{0, 0, 1024, 512}, {512, 256, 1024, 512}, {0, 512, 1024, 256}}, true},  // exactly 1/64
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.canvasWidth) + " x " + std::to_string(c.canvasHeight) + ", " +
                 std::to_string(c.frames.size()) + " frames");
    test_support::WebpAnimation a;
    a.canvasWidth = c.canvasWidth;
    a.canvasHeight = c.canvasHeight;
    a.frames = c.frames;
    const Bytes file = test_support::MakeWebpAnimation(a);
    const std::string error = ErrorOf([&] { ReadWebpHeader(file.data(), file.size(), "a.webp"); });
    EXPECT_EQ(error, c.allowed ? ""
                               : messages::WithFileNameAndReason(
                                     messages::kWebpError, "a.webp",
                                     "the animation's canvas is far larger than its frames"));
  }
}

// The union of frames, pixel by pixel, against the sweep that counts it.
TEST(WebpAnimationCanvas, CountsThePixelsItsFramesCoverOnce) {
  const auto frame = [](int32_t left, int32_t top, int32_t width, int32_t height) {
    AnimationFrame f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    return f;
  };
  struct Case {
    const char* name;
    std::vector<AnimationFrame> frames;
  };
  const Case cases[] = {
      {"none", {}},
      {"one", {frame(2, 4, 5, 3)}},
      {"apart", {frame(0, 0, 3, 3), frame(10, 10, 2, 5)}},
      {"side by side", {frame(0, 0, 3, 3), frame(3, 0, 3, 3)}},
      {"the same twice", {frame(1, 1, 4, 4), frame(1, 1, 4, 4)}},
      {"one inside another", {frame(0, 0, 10, 10), frame(2, 2, 3, 3)}},
      {"a cross", {frame(4, 0, 2, 12), frame(0, 5, 12, 2)}},
      {"a staircase", {frame(0, 0, 5, 5), frame(2, 2, 5, 5), frame(4, 4, 5, 5), frame(1, 6, 2, 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<bool> covered(16 * 16, false);
    for (const AnimationFrame& f : c.frames) {
      for (int32_t y = f.top; y < f.top + f.height; ++y)
        for (int32_t x = f.left; x < f.left + f.width; ++x)
          covered[static_cast<std::size_t>(16 * y + x)] = true;
    }
    EXPECT_EQ(CoveredArea(c.frames), std::count(covered.begin(), covered.end(), true));
  }
}

// A filled picture of an animation samples only the part of each canvas row inside the crop: the same
// picture as from the whole canvas that the window decodes, for a first frame inside, across and beside the
// crop's edges.
TEST(WebpRows, AFilledPictureOfAWideAnimationIsTheWindowsCanvasCropped) {
  const PictureTarget target{.screen = {50, 50}, .fill = true};
  const CropRect crop = FillCrop(6000, 255, target.screen);
  for (const int32_t offset : {-300, -100, 0, 40, 200, 300}) {
    SCOPED_TRACE("the first frame at " + std::to_string(offset) + " from the crop's left");
    test_support::WebpAnimation a;
    a.canvasWidth = 6000;
    a.canvasHeight = 255;
    a.frames = {{(crop.left + offset) & ~1, 30, 150, 200}, {0, 0, 40, 40}};
    TempDir dir;
    const std::string input = dir.File("wide.webp");
    WriteBytes(input, test_support::MakeWebpAnimation(a));
    const std::vector<uint8_t> batch = EncodePhonePicture(ReadPhotoFile(input), target);
    EXPECT_EQ(batch, EncodePhonePicture(ReadPhotoFile(WindowsViewAsPng(input, dir)), target));
  }
}

// A canvas of 2097152 x 255 whose frames cover enough of it: the fill samples about 255 pixels of each row,
// and keeps no more, so the picture is made in 256 MiB; it is the picture of a narrow canvas with the same
// first frame at the same place in the crop.
TEST(WebpRows, AFilledPictureOfAVeryWideCanvasIsMadeInBoundedMemory) {
  const PictureTarget target{.screen = {50, 50}, .fill = true};
  const auto animation = [&](int32_t canvasWidth) {
    const CropRect crop = FillCrop(canvasWidth, 255, target.screen);
    Bytes pattern(3 * 120 * 200);
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7 % 251);
    const Bytes first = test_support::EncodeWebpRgb(120, 200, pattern, 90);
    std::vector<test_support::HandMadeFrame> frames = {
        {(crop.left + 60) & ~1, 20, 120, 200, Bytes(first.begin() + 12, first.end())}};
    if (canvasWidth > 4096) {
      const Bytes plain = test_support::PlainBitstream(16383, 255, true);
      for (int i = 0; i < 3; ++i) frames.push_back({16384 * i, 0, 16383, 255, plain});
    }
    return test_support::HandMadeAnimation(canvasWidth, 255, frames);
  };
  TempDir dir;
  const std::string wide = dir.File("wide.webp"), narrow = dir.File("narrow.webp");
  WriteBytes(wide, animation(2097152));
  WriteBytes(narrow, animation(4000));
  const std::vector<uint8_t> want = EncodePhonePicture(ReadPhotoFile(narrow), target);
  const auto child = test_support::InChild([&]() -> std::string {
#if !defined(FENMORA_PIXELS_ON_HEAP)
    const rlimit limit{MappedNow() + (rlim_t{256} << 20), MappedNow() + (rlim_t{256} << 20)};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return "cannot limit the address space";
#endif
    std::vector<uint8_t> made;
    const std::string error = ErrorOf([&] { made = EncodePhonePicture(ReadPhotoFile(wide), target); });
    if (!error.empty()) return error;
    return made == want ? "" : "not the narrow canvas's picture";
  });
  EXPECT_EQ(child.report, "");
}

// --- Refused: one line, the same in the window and the batch, quickly and in bounded memory. ---

class PngWebpRefused : public ::testing::TestWithParam<test_support::HostileFile> {};

#if !defined(FENMORA_PIXELS_ON_HEAP)
constexpr rlim_t kMemoryAllowed = rlim_t{256} << 20;
#endif

TEST_P(PngWebpRefused, WithOneLineInTheWindowAndTheBatchAndNothingMade) {
  const test_support::HostileFile& row = GetParam();
  TempDir dir;
  const std::string input = dir.File("photo.jpg");
  WriteBytes(input, row.make());
  const std::string output = dir.File("keep.jpg");
  WriteBytes(output, {1, 2, 3});

  // In a child that may map at most 256 MiB more than it has now (the file is already in memory); under the
  // sanitizers, whose shadow memory the limit would stop, only the messages are checked.
  const auto child = test_support::InChild([&]() -> std::string {
#if !defined(FENMORA_PIXELS_ON_HEAP)
    const rlimit limit{MappedNow() + kMemoryAllowed, MappedNow() + kMemoryAllowed};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return "cannot limit the address space";
#endif
    Workspace workspace;
    const std::string loadError = ErrorOf([&] { workspace.LoadPicture(input); });
    const bool hasSize = workspace.SourcePicture() && workspace.SourcePicture()->Width() > 0;
    const std::string transformError = ErrorOf([&] { workspace.TransformPicture(kModel); });
    const std::string saveError = ErrorOf([&] { workspace.SaveProducedPicture(output); });
    const std::string batchError = ErrorOf([&] {
      const PhotoFile photo = ReadPhotoFile(input);
      EncodePhonePicture(photo, {.screen = LookUpScreen(kModel), .fill = false});
    });
    std::string report;
    const std::string prefix =
        messages::WithFileNameAndReason(row.png ? messages::kPngError : messages::kWebpError, input, "");
    const bool loadRight = row.reason.empty()
                               ? loadError.rfind(prefix, 0) == 0 && loadError.size() > prefix.size()
                               : loadError == prefix + row.reason;
    if (!loadRight || loadError.find('\n') != std::string::npos) report += "load: " + loadError + "; ";
    // Refused on its header, the photo has no size and the fit fails; refused on its pixels, the transform
    // decodes again and fails the same way.
    const std::string wantTransform = hasSize ? loadError : messages::kInvalidFloatingPointOperation;
    if (transformError != wantTransform) report += "transform: " + transformError + "; ";
    if (saveError != messages::kNothingToSave) report += "save: " + saveError + "; ";
    if (batchError != loadError) report += "batch: " + batchError + "; ";
    return report;
  });
  EXPECT_EQ(child.report, "");
  EXPECT_EQ(test_support::ReadBytes(output), (Bytes{1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(Table, PngWebpRefused, ::testing::ValuesIn(test_support::HostilePngAndWebpFiles()),
                         [](const auto& info) { return info.param.name; });

// --- A colour profile past the limits is left out: the photo reads as the same file without it. ---

class PngProfilePastTheLimits : public ::testing::TestWithParam<test_support::HostileFile> {};

TEST_P(PngProfilePastTheLimits, IsLeftOutInTheWindowAndTheBatchInBoundedMemory) {
  TempDir dir;
  const std::string input = dir.File("photo.png"), plain = dir.File("plain.png");
  WriteBytes(input, GetParam().make());
  WriteBytes(plain, test_support::MakePng({}));
  const std::vector<uint8_t> want =
      EncodePhonePicture(ReadPhotoFile(plain), {.screen = LookUpScreen(kModel), .fill = false});
  const std::string saved = dir.File("window.jpg");

  // In a child that may map at most 256 MiB more than it has now, as the refused files above.
  const auto child = test_support::InChild([&]() -> std::string {
#if !defined(FENMORA_PIXELS_ON_HEAP)
    const rlimit limit{MappedNow() + kMemoryAllowed, MappedNow() + kMemoryAllowed};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return "cannot limit the address space";
#endif
    std::string report;
    Workspace workspace;
    std::string errors = ErrorOf([&] { workspace.LoadPicture(input); });
    errors += ErrorOf([&] { workspace.TransformPicture(kModel); });
    errors += ErrorOf([&] { workspace.SaveProducedPicture(saved); });
    if (!errors.empty()) report += "window: " + errors + "; ";
    if (workspace.SourcePicture() && !workspace.SourcePicture()->Profile().bytes.empty())
      report += "the window kept a profile; ";
    std::vector<uint8_t> batch;
    const std::string batchError = ErrorOf([&] {
      batch = EncodePhonePicture(ReadPhotoFile(input), {.screen = LookUpScreen(kModel), .fill = false});
    });
    if (!batchError.empty()) report += "batch: " + batchError + "; ";
    if (batch != want) report += "the batch's picture is not the plain file's; ";
    return report;
  });
  EXPECT_EQ(child.report, "");
  EXPECT_EQ(test_support::ReadBytes(saved), want);
}

INSTANTIATE_TEST_SUITE_P(Table, PngProfilePastTheLimits,
                         ::testing::ValuesIn(test_support::PngProfilesPastTheLimits()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace fenmora
