// Smooth pictures: the DCT scale chosen for the decode, the scaled decode against libjpeg's own, the picture
// against the reference filter over that decode, and the window's saved file against the batch's.
#include "workspace/pictures/smooth_picture.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/bad_jpegs.h"
#include "tests/support/error_text.h"
#include "tests/support/exif_blocks.h"
#include "tests/support/heif_fixtures.h"
#include "tests/support/icc_profiles.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/lanczos_reference.h"
#include "workspace/batch/batch.h"
#include "workspace/formats/heif/heif_decoder.h"
#include "workspace/formats/jpeg/jpeg_decoder.h"
#include "workspace/pictures/phone_picture.h"
#include "workspace/workspace.h"

namespace fenmora {
namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::FixtureColours;
using test_support::JpegFixture;
using test_support::ReadBytes;
using test_support::SamplePicture;
using test_support::TempDir;
using test_support::WriteBytes;

// Builds a test JPEG of the given sides, with JpegFixture's defaults for the rest. The change runs
// after the sides are set, so it has the last word on every field. The test before the call
// matters because the default is an empty std::function, and calling one throws.
Bytes Fixture(int width, int height, const std::function<void(JpegFixture&)>& change = {}) {
  JpegFixture f;
  f.width = width;
  f.height = height;
  if (change) change(f);
  return test_support::MakeJpeg(f);
}

// Only an Exif block is added and the coded pixels stay as they were. A plain libjpeg decode of
// the result is therefore still unturned and needs Upright before it can be compared.
Bytes Turned(const Bytes& jpeg, uint16_t orientation) {
  return test_support::WithApp1(jpeg, test_support::OrientationTiff(orientation));
}

// libjpeg's own decode at scale/8 with its defaults, as djpeg -scale M/8 gives it: RGB, or gray samples.
SamplePicture LibjpegScaled(const Bytes& file, int scale) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  // The error manager has to be in place before jpeg_create_decompress, which already reports
  // through it. The standard one ends the process on a fatal error instead of throwing, so only
  // sound files may be passed to this helper.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  // libjpeg reads straight from these bytes without copying them, so the file must stay alive and
  // unchanged until the decompressor is destroyed.
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  // Reading the header also resets the scale and the output colours to their defaults. The
  // settings below must therefore come after it, and before jpeg_start_decompress, which fixes
  // them.
  jpeg_read_header(&cinfo, TRUE);
  cinfo.scale_num = static_cast<unsigned>(scale);
  cinfo.scale_denom = 8;
  // Gray keeps libjpeg's default output of one component, which the tests later recognise by
  // channels == 1. libjpeg has no conversion from CMYK to RGB, so such a file would end in the
  // fatal error.
  if (cinfo.jpeg_color_space != JCS_GRAYSCALE) cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  // The output sides are known only once decompression has started. libjpeg rounds them up: 97 x
  // 61 at 1/8 becomes 13 x 8.
  SamplePicture picture{static_cast<int>(cinfo.output_width),
                        static_cast<int>(cinfo.output_height),
                        cinfo.output_components,
                        {}};
  picture.samples.resize(static_cast<std::size_t>(picture.width) * picture.height * picture.channels);
  // libjpeg advances output_scanline itself, so the row pointer is worked out anew from it on each
  // pass. Rows are packed without padding, width times channels bytes apart.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = picture.samples.data() +
                   static_cast<std::size_t>(cinfo.output_scanline) * picture.width * picture.channels;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  // Finishing is an error unless all the scanlines have been read, so this must stay after the
  // loop.
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return picture;
}

// Upright, for the orientations the tests use: 1, 3 (turned half round) and 6 (stored a quarter turn left).
SamplePicture Upright(const SamplePicture& stored, int orientation) {
  if (orientation == 1) return stored;
  // Anything other than 1 and 6 is treated as the half turn. Another orientation needs its own
  // mapping here before a test may use it.
  const bool quarter = orientation == 6;
  SamplePicture upright{
      quarter ? stored.height : stored.width, quarter ? stored.width : stored.height, stored.channels, {}};
  for (int y = 0; y < upright.height; ++y) {
    for (int x = 0; x < upright.width; ++x) {
      // Goes over the upright picture and looks up the stored pixel for each place. For 97 x 61
      // with orientation 6 the result is 61 x 97, and its top left pixel is stored at (0, 60), the
      // bottom left. With orientation 3 it is stored at (96, 60), the opposite corner.
      const int sx = quarter ? y : stored.width - 1 - x;
      const int sy = quarter ? stored.height - 1 - x : stored.height - 1 - y;
      const auto* p = &stored.samples[(static_cast<std::size_t>(sy) * stored.width + sx) * stored.channels];
      upright.samples.insert(upright.samples.end(), p, p + stored.channels);
    }
  }
  return upright;
}

// Copies whole raster lines, so the result matches a packed SamplePicture only when BytesPerLine
// holds no padding. For an indexed raster the copied bytes are palette indexes, not colours.
SamplePicture SamplesOf(const Raster& raster) {
  SamplePicture picture{raster.Width(), raster.Height(), raster.BytesPerPixel(), {}};
  for (int32_t y = 0; y < raster.Height(); ++y)
    picture.samples.insert(picture.samples.end(), raster.ScanLine(y),
                           raster.ScanLine(y) + raster.BytesPerLine());
  return picture;
}

// The source only points into the file's bytes, so the caller must keep the file alive for as long
// as the source is used. The sides come from ReadJpegHeader, as they do for a PhotoFile in the
// tests further down.
SmoothSource SourceOf(const Bytes& file) {
  SmoothSource source;
  source.data = file.data();
  source.size = file.size();
  const JpegHeader header = ReadJpegHeader(file.data(), file.size());
  source.width = header.width;
  source.height = header.height;
  return source;
}

// A difference in length is reported but does not stop the function, so the loop runs only to the
// shorter end. The bytes are widened to int before the subtraction, so 3 against 250 gives 247 and
// does not wrap.
int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  EXPECT_EQ(a.size(), b.size());
  int largest = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

// Width, then height. A 4:3 photo lying on its side fits it as 176 x 132, so its scaled decode has
// to reach 352 x 264.
const ScreenBox kZ1010{176, 220};

// One row of the table below; scale is the expected numerator over 8, from 1 to 8.
struct ScaleCase {
  const char* what;
  int32_t width, height;
  ScreenBox screen;
  bool fill;
  int scale;
};

TEST(SmoothDctScale, IsTheSmallestThatLeavesTwiceThePictureInBothDirections) {
  // To trace one row: 640 x 480 fits as 176 x 132 and needs 352 x 264; 4/8 gives only 320 wide, so
  // 5/8 is taken. With fill, the part that is kept must be large enough: of 6000 x 1000 on a 100 x
  // 400 screen it is 250 x 1000, and the height needs 800, where 6/8 gives 750 and 7/8 gives 875.
  // When no scale reaches twice the size, the answer is 8, the full decode.
  const ScaleCase cases[] = {
      {"16 MP to 176 x 99: 1/8 gives 664 x 374", 5312, 2988, kZ1010, false, 1},
      {"upright portrait, 124 x 220: 1/8 gives 374 x 664", 2988, 5312, kZ1010, false, 1},
      {"1600 x 1200 to 176 x 132: 1/8 gives 200 wide, 2/8 400 x 300", 1600, 1200, kZ1010, false, 2},
      {"640 x 480 to 176 x 132: 5/8 gives 400 x 300", 640, 480, kZ1010, false, 5},
      {"sides rounded up: 1405 at 2/8 is 352, twice 176", 1405, 1405, kZ1010, false, 2},
      {"1404 at 2/8 is 351, one short", 1404, 1404, kZ1010, false, 3},
      {"400 x 300: 7/8 gives 350, short of 352", 400, 300, kZ1010, false, 8},
      {"enlarged photo: none does", 97, 61, kZ1010, false, 8},
      {"the height decides: 1000 x 500 to 100 x 80 (100 x 50)", 1000, 500, {100, 80}, false, 2},
      {"fill: the part, 299 x 374 at 1/8, is short of 352 x 440", 5312, 2988, kZ1010, true, 2},
      {"fill of a wide photo on a tall screen: the part decides", 6000, 1000, {100, 400}, true, 7},
      {"fill: 1 x 1 screen", 5312, 2988, {1, 1}, true, 1},
  };
  for (const ScaleCase& c : cases) {
    EXPECT_EQ(SmoothDctScale(c.width, c.height, {c.screen, c.fill}), c.scale) << c.what;
  }
}

// libjpeg's scaled decode gives the sides ScaledSide says, and DecodeJpegScaled gives libjpeg's pixels,
// upright.
TEST(DecodeJpegScaled, IsLibjpegsScaledDecodeStandingUpright) {
  // The orientation repeats what Turned wrote into the file. DecodeJpegScaled has to find it in
  // the file by itself, while Upright is told it here. A row where the two disagree would fail for
  // no fault of the decoder.
  const struct {
    const char* what;
    Bytes file;
    int orientation;
  } photos[] = {
      {"4:2:0", Fixture(97, 61), 1},
      {"4:2:2, progressive", Fixture(83, 45, [](JpegFixture& f) { f.vSampling = 1, f.progressive = true; }),
       1},
      {"4:4:4", Fixture(50, 77, [](JpegFixture& f) { f.hSampling = f.vSampling = 1; }), 1},
      {"gray", Fixture(71, 39, [](JpegFixture& f) { f.colours = FixtureColours::Gray; }), 1},
      {"turned half round", Turned(Fixture(97, 61), 3), 3},
      {"stored a quarter turn left", Turned(Fixture(97, 61), 6), 6},
      {"gray, a quarter turn",
       Turned(Fixture(71, 39, [](JpegFixture& f) { f.colours = FixtureColours::Gray; }), 6), 6},
  };
  for (const auto& photo : photos) {
    for (int scale = 1; scale <= 8; ++scale) {
      SCOPED_TRACE(std::string(photo.what) + ", scale " + std::to_string(scale));
      // libjpeg ignores the Exif orientation, so its scaled decode is turned afterwards. Scaling
      // comes first here because the sides are rounded up on the stored picture.
      const SamplePicture expected = Upright(LibjpegScaled(photo.file, scale), photo.orientation);
      const Raster got = DecodeJpegScaled(photo.file.data(), photo.file.size(), scale);
      const JpegHeader header = ReadJpegHeader(photo.file.data(), photo.file.size());
      // The comparison of samples below sees only a flat run of bytes, so the sides need checks of
      // their own. For a quarter turn they hold only if ReadJpegHeader gives the upright sides, 61
      // x 97 for a stored 97 x 61.
      EXPECT_EQ(got.Width(), ScaledSide(header.width, scale));
      EXPECT_EQ(got.Height(), ScaledSide(header.height, scale));
      EXPECT_EQ(SamplesOf(got).samples, expected.samples);
      if (expected.channels == 1) {
        // For gray the samples just compared were palette indexes. The next check goes through the
        // palette, so that an index of 90 must also show as the gray 90, 90, 90. The pixel (3, 2)
        // exists at every scale: the smallest decodes are 9 x 5 and, turned, 5 x 9.
        ASSERT_EQ(got.Format(), PixelFormat::Indexed8);
        EXPECT_EQ(got.PixelColour(3, 2),
                  (Rgb{expected.samples[2 * expected.width + 3], expected.samples[2 * expected.width + 3],
                       expected.samples[2 * expected.width + 3]}));
      }
    }
  }
}

TEST(DecodeJpegScaled, FailsOnABrokenFileWithLibjpegsError) {
  // The bytes do not begin with FF D8, so libjpeg gives up at the first marker it looks for.
  const Bytes notJpeg(100, 0x41);
  EXPECT_EQ(test_support::ErrorOf([&] { DecodeJpegScaled(notJpeg.data(), notJpeg.size(), 1); }),
            test_support::JpegError(JERR_NO_SOI));
}

// The whole chain against the reference: libjpeg's scaled decode, (its fill part,) the double-precision
// Lanczos-3.
TEST(MakeSmoothPicture, IsTheReferenceFilterOverLibjpegsScaledDecode) {
  // The rows reach different scales: 1200 x 900 is decoded at 3/8 as 450 x 338, the gray 700 x 300
  // also at 3/8, and 97 x 61 in full. The fill of 1200 x 500 needs a height of 440, which 7/8
  // misses with 438, so it too is decoded in full.
  const struct {
    const char* what;
    Bytes file;
    SmoothTarget target;
  } cases[] = {
      {"colour, shrunk", Fixture(1200, 900), {kZ1010, false}},
      {"colour, enlarged", Fixture(97, 61), {kZ1010, false}},
      {"gray",
       Fixture(700, 300, [](JpegFixture& f) { f.colours = FixtureColours::Gray; }),
       {{100, 80}, false}},
      {"colour, fill", Fixture(1200, 500), {kZ1010, true}},
      {"gray, fill",
       Fixture(300, 700, [](JpegFixture& f) { f.colours = FixtureColours::Gray; }),
       {{128, 128}, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SmoothSource source = SourceOf(c.file);
    // The reference takes its scale from the same function as the code under test, so a wrong
    // choice of scale would not show here. The SmoothDctScale test is what guards that.
    SamplePicture scaled = LibjpegScaled(c.file, SmoothDctScale(source.width, source.height, c.target));
    const FittedSize size = SmoothPictureSize(source.width, source.height, c.target);
    if (c.target.fill) {
      const ScreenBox screen = c.target.screen;
      // Compares the two shapes by cross multiplication in 64 bits, without division. A photo
      // wider in shape than the screen keeps its full height and loses columns; otherwise it keeps
      // its full width and loses rows.
      const bool wide =
          int64_t{scaled.width} * screen.ScreenHeight >= int64_t{scaled.height} * screen.ScreenWidth;
      // Adding half the divisor rounds to the nearest pixel. For 1200 x 500 on 176 x 220 this is
      // 176220 / 440 = 400 columns, and the part starts at column (1200 - 400) / 2 = 400.
      const int width =
          wide ? (2 * scaled.height * screen.ScreenWidth + screen.ScreenHeight) / (2 * screen.ScreenHeight)
               : scaled.width;
      // The same rounding for rows. The gray 300 x 700 is decoded at 7/8 as 263 x 613, and the
      // square screen takes 263 rows of it, starting at row 175.
      const int height =
          wide ? scaled.height
               : (2 * scaled.width * screen.ScreenHeight + screen.ScreenWidth) / (2 * screen.ScreenWidth);
      scaled =
          test_support::Crop(scaled, (scaled.width - width) / 2, (scaled.height - height) / 2, width, height);
    }
    SamplePicture expected = ReferenceLanczos(scaled, size.FittedWidth, size.FittedHeight);
    // The reference filters gray as a single channel, while the smooth picture is RGB for every
    // source. The gray result is therefore spread over three equal channels before the comparison.
    if (expected.channels == 1) {
      SamplePicture rgb{expected.width, expected.height, 3, {}};
      for (const uint8_t gray : expected.samples) rgb.samples.insert(rgb.samples.end(), {gray, gray, gray});
      expected = rgb;
    }
    const Raster got = MakeSmoothPicture(source, c.target);
    ASSERT_EQ(got.Format(), PixelFormat::Rgb24);
    EXPECT_EQ(got.Width(), size.FittedWidth);
    EXPECT_EQ(got.Height(), size.FittedHeight);
    // One level is allowed because the reference computes in double precision and the last
    // rounding may fall the other way.
    EXPECT_LE(LargestDifference(SamplesOf(got).samples, expected.samples), 1);
  }
}

// The batch's smooth file for a photo and a model is the window's: Load, Transform with "Smooth picture"
// on, Save; and with it off again, the point-sampled file as ever.
class SmoothWindowAndBatch : public ::testing::Test {
 protected:
  // Photos go into "in" and the batch writes to "out". The window's file is saved beside the two
  // folders, so it cannot overwrite the batch's.
  void SetUp() override {
    fs::create_directory(dir.path() / "in");
    fs::create_directory(dir.path() / "out");
  }
  // Runs the batch for one photo and one model and returns the outcome's message, which is empty
  // on success. The finished file is not returned: the callers find it in "out" through
  // OutputFileName.
  std::string Batch(const std::string& photo, const std::string& model, bool smooth) {
    BatchRequest request;
    request.screens = {{model, {}}};
    request.smooth = smooth;
    request.outputFolder = (dir.path() / "out").string();
    request.photos = {photo};
    // Stays false throughout, so the run is not stopped early.
    const std::atomic<bool> noStop{false};
    std::string failure;
    RunBatch(
        request, [&](const PhotoOutcome& outcome, const BatchProgress&) { failure = outcome.message; },
        noStop);
    return failure;
  }
  TempDir dir;
};

TEST_F(SmoothWindowAndBatch, SaveTheSameFileForEveryPhotoAndModel) {
  const auto heif = [] {
    test_support::HeifFixture f;
    f.width = 150;
    f.height = 100;
    return test_support::MakeHeif(f);
  };
  // Each photo is held as a function and built only when its turn comes, so the table itself holds
  // no files.
  const struct {
    const char* name;
    std::function<Bytes()> make;
  } photos[] = {
      {"colour.jpg", [] { return Fixture(1200, 900); }},
      {"small.jpg", [] { return Fixture(97, 61); }},
      {"gray.jpg",
       [] { return Fixture(600, 500, [](JpegFixture& f) { f.colours = FixtureColours::Gray; }); }},
      {"cmyk.jpg",
       [] { return Fixture(400, 640, [](JpegFixture& f) { f.colours = FixtureColours::Cmyk; }); }},
      {"cmyk-profile.jpg",
       [] {
         return Fixture(300, 200, [](JpegFixture& f) {
           f.colours = FixtureColours::Cmyk;
           f.iccProfile = test_support::CmykProfile();
         });
       }},
      {"turned-6.jpg", [] { return Turned(Fixture(900, 500), 6); }},
      {"turned-3.jpg",
       [] { return Turned(Fixture(500, 300, [](JpegFixture& f) { f.progressive = true; }), 3); }},
      {"p3-profile.jpg",
       [] { return test_support::WithIccProfile(Fixture(800, 600), test_support::P3LikeProfile()); }},
      {"photo.heic", heif},
      {"photograph.jpg", [] { return ReadBytes(test_support::RealPhotoPath()); }},
  };
  for (const auto& photo : photos) {
    const std::string path = (dir.path() / "in" / photo.name).string();
    WriteBytes(path, photo.make());
    for (const char* model : {"Sony Ericsson z1010", "Nokia 3588", "Sony Ericsson P900"}) {
      SCOPED_TRACE(std::string(photo.name) + ", " + model);
      // A new window for every model, so that no picture or setting is carried over from the one
      // before.
      Workspace window(24);
      window.LoadPicture(path);
      window.SetSmoothPicture(true);
      window.TransformPicture(model);
      const std::string saved = (dir.path() / "window.jpg").string();
      window.SaveProducedPicture(saved);
      // The output name depends only on the folder and the photo, so every run for this photo
      // writes to the same file. Stopping here on a failure keeps a file left by an earlier run
      // from being compared.
      ASSERT_EQ(Batch(path, model, true), "");
      const std::string batchFile = OutputFileName((dir.path() / "out").string(), path);
      EXPECT_EQ(ReadBytes(saved), ReadBytes(batchFile));
      // The same picture the batch makes in process, and not the point-sampled one.
      const Bytes pointSampled = EncodePhonePicture(ReadPhotoFile(path), {LookUpScreen(model)});
      // Without this check the test would also pass if the window and the batch both ignored the
      // smooth setting.
      EXPECT_NE(ReadBytes(saved), pointSampled);
      // Unchecked again: the point-sampled file, byte for byte.
      window.SetSmoothPicture(false);
      // Changing the setting is not enough by itself: the picture has to be produced again before
      // it is saved.
      window.TransformPicture(model);
      window.SaveProducedPicture(saved);
      ASSERT_EQ(Batch(path, model, false), "");
      EXPECT_EQ(ReadBytes(saved), ReadBytes(batchFile));
      EXPECT_EQ(ReadBytes(saved), pointSampled);
    }
  }
}

// A smooth picture has no palette path: on a display of 8 bits or fewer the window saves the same file.
TEST_F(SmoothWindowAndBatch, OnAnEightBitDisplayTheWindowSavesTheSameFile) {
  for (const bool gray : {false, true}) {
    const std::string path = (dir.path() / "in" / (gray ? "gray.jpg" : "colour.jpg")).string();
    WriteBytes(path, Fixture(500, 400, [gray](JpegFixture& f) {
                 if (gray) f.colours = FixtureColours::Gray;
               }));
    // The batch is given no display depth, so equal files mean that the window's 8 bits had no
    // effect on the picture.
    Workspace window(8);
    window.LoadPicture(path);
    window.SetSmoothPicture(true);
    window.TransformPicture("Sony Ericsson z1010");
    const std::string saved = (dir.path() / "window.jpg").string();
    window.SaveProducedPicture(saved);
    ASSERT_EQ(Batch(path, "Sony Ericsson z1010", true), "");
    EXPECT_EQ(ReadBytes(saved), ReadBytes(OutputFileName((dir.path() / "out").string(), path))) << path;
  }
}

// The window makes the smooth picture from the bytes it read at the load: a file changed since changes
// nothing.
TEST_F(SmoothWindowAndBatch, TheWindowUsesTheBytesReadAtTheLoad) {
  const std::string path = (dir.path() / "in" / "photo.jpg").string();
  WriteBytes(path, Fixture(640, 480));
  Workspace window(24);
  window.LoadPicture(path);
  // The batch has to run before the photo is overwritten below, since it reads the file from disk.
  // Its result stands for what the window should still produce afterwards.
  ASSERT_EQ(Batch(path, "Siemens", true), "");
  const Bytes expected = ReadBytes(OutputFileName((dir.path() / "out").string(), path));
  // The replacement has the same sides, so the fit would not give it away. A window that read the
  // file again would save a black picture and differ from the expected bytes.
  WriteBytes(path, Fixture(640, 480, [](JpegFixture& f) { f.black = true; }));
  window.SetSmoothPicture(true);
  window.TransformPicture("Siemens");
  const std::string saved = (dir.path() / "window.jpg").string();
  window.SaveProducedPicture(saved);
  EXPECT_EQ(ReadBytes(saved), expected);
}

TEST_F(SmoothWindowAndBatch, FillGivesTheScreensSizeFromTheCentredPart) {
  const std::string path = (dir.path() / "in" / "wide.jpg").string();
  WriteBytes(path, Fixture(1200, 500));
  const PhotoFile photo = ReadPhotoFile(path);
  // The fields are the screen, fill and smooth. The kept part is 400 x 500 out of the middle of
  // 1200 x 500, which has the screen's shape and so fills all of 176 x 220.
  PictureTarget target{kZ1010, true, true};
  const Bytes file = EncodePhonePicture(photo, target);
  const Raster decoded = DecodeJpeg(file.data(), file.size(), 24);
  EXPECT_EQ(decoded.Width(), 176);
  EXPECT_EQ(decoded.Height(), 220);
  target.fill = false;
  // Without fill the whole photo is fitted as 176 x 73, so an equal file would mean that the fill
  // setting was ignored.
  EXPECT_NE(EncodePhonePicture(photo, target), file);
}

// A photo with no size fails the fit as the point-sampled transform does; a broken one fails the decode.
TEST_F(SmoothWindowAndBatch, BrokenPhotosFailAsTheyDoUnsmoothed) {
  const std::string empty = (dir.path() / "in" / "empty.jpg").string();
  WriteBytes(empty, {});
  const std::string broken = (dir.path() / "in" / "broken.jpg").string();
  Bytes bytes = Fixture(200, 150);
  bytes.resize(bytes.size() / 3);
  // libjpeg only warns about a file that ends early and pads the rest. The added bytes open a
  // frame header whose length of 2 covers nothing but the length field itself.
  bytes.insert(bytes.end(), {0xFF, 0xC0, 0x00, 0x02});
  WriteBytes(broken, bytes);
  for (const std::string& path : {empty, broken}) {
    SCOPED_TRACE(path);
    const auto attempt = [&](bool smooth) {
      Workspace window(24);
      return test_support::ErrorOf([&] {
        try {
          // A failure to load is swallowed on purpose, as the window lives on after one. The error
          // compared is the one that the transform then gives.
          window.LoadPicture(path);
        } catch (const Error&) {
        }
        window.SetSmoothPicture(smooth);
        window.TransformPicture("Siemens");
      });
    };
    // Compares the texts of the errors, so a smooth picture must fail with the very message of the
    // unsmoothed one, in the window here and in the batch below.
    EXPECT_EQ(attempt(true), attempt(false));
    EXPECT_EQ(Batch(path, "Siemens", true), Batch(path, "Siemens", false));
  }
}

// Hostile files stop at the same limits, with the same messages, as for point-sampled pictures: the scaled
// decode checks the file's size claim, the scans, the warnings and the memory before it allocates.
TEST(SmoothPicture, RefusesHostileFilesAsThePointSampledPictureDoes) {
  namespace bad = test_support;
  const Bytes progressive = Fixture(64, 48, [](JpegFixture& f) { f.progressive = true; });
  const struct {
    const char* what;
    Bytes file;
  } files[] = {
      {"too many scans", bad::ManyScanProgressive(1024, 1024)},
      {"repeated scans", bad::WithLastScanRepeated(progressive, 600)},
      {"warning bomb", bad::WithEmptyRestartIntervals(Fixture(256, 256,
                                                              [](JpegFixture& f) {
                                                                f.colours = FixtureColours::Gray;
                                                                f.restartRows = 1;
                                                              }),
                                                      32 * 32)},
      {"a tiny file claiming gigapixels", bad::ClaimingGigapixels(progressive)},
      {"huge sides", bad::WithFrameSize(Fixture(64, 48), 65500, 65500)},
      {"damaged scan data", bad::WithDamagedScanData(Fixture(64, 48), 7)},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.what);
    PhotoFile photo;
    photo.name = "photo.jpg";
    photo.bytes = f.file;
    // This call stands outside ErrorOf, so an exception here fails the test. The header of each of
    // these files must be readable, and the refusal has to come from EncodePhonePicture.
    photo.header = ReadJpegHeader(photo.bytes.data(), photo.bytes.size());
    const auto attempt = [&](bool smooth) {
      return test_support::ErrorOf([&] { EncodePhonePicture(photo, {kZ1010, false, smooth}); });
    };
    const std::string pointSampled = attempt(false);
    EXPECT_EQ(attempt(true), pointSampled);
    // libjpeg can carry on past damaged scan data with warnings, so this file need not be refused.
    // It only has to end the same way with and without smoothing.
    if (std::string(f.what) != "damaged scan data") {
      EXPECT_NE(pointSampled, "");
    }
  }
}

// The batch never holds the full-size photo of a JPEG: the scaled decode, the filter's rows and the picture.
TEST(SmoothPictureMemory, IsTheScaledDecodeNotTheFullSizePhoto) {
  PhotoFile photo;
  photo.bytes = Fixture(4000, 3000);
  photo.header = ReadJpegHeader(photo.bytes.data(), photo.bytes.size());
  // The full photo takes 36,000,000 bytes, so the limit below is 2,250,000. The 1/8 decode of 500
  // x 375 takes 562,500, and the estimate has to lie between the two.
  const std::size_t full = std::size_t{3} * 4000 * 3000;
  const std::size_t smooth = PhonePictureMemory(photo, {kZ1010, false, true});
  EXPECT_LT(smooth, full / 16) << smooth;
  EXPECT_GT(smooth, std::size_t{3} * 500 * 375);  // the 1/8 decode
}

// A HEIF photo has no scaled decode: the smooth batch reserves what libheif takes to decode it whole besides
// the full-size raster it gives, as the point-sampled batch reserves libheif's memory.
TEST(SmoothPictureMemory, OfAHeifPhotoCountsLibheifsBuffersAndTheWholeRaster) {
  // Only the format and the sides are filled in and there are no file bytes, so the estimate has
  // to come from these alone.
  PhotoFile photo;
  photo.format = PhotoFormat::Heif;
  photo.header.width = 4000;
  photo.header.height = 3000;
  const std::size_t smooth = PhonePictureMemory(photo, {kZ1010, false, true});
  // The raster counts 36,000,000 bytes on top of libheif's own memory, because both are held at
  // once when the decoded picture is handed over.
  EXPECT_GE(smooth, HeifDecodeMemory(4000, 3000) + std::size_t{3} * 4000 * 3000) << smooth;
  EXPECT_GE(smooth, PhonePictureMemory(photo, {kZ1010, false, false}));
}

}  // namespace
}  // namespace fenmora
