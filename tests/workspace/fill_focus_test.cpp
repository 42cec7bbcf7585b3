// The window's fill picture and its focus: for every kind of photo, screen and focus, what the window saves
// is the batch's file for the same choices, point-sampled and smooth; and where the focus starts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/exif_blocks.h"
#include "tests/support/heif_fixtures.h"
#include "tests/support/icc_profiles.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/png_webp_fixtures.h"
#include "workspace/pictures/phone_picture.h"
#include "workspace/workspace.h"

namespace fenmora {
namespace {

using test_support::Bytes;
using test_support::FixtureColours;
using test_support::JpegFixture;
using test_support::ReadBytes;
using test_support::TempDir;
using test_support::WriteBytes;

Bytes Jpeg(int width, int height, const std::function<void(JpegFixture&)>& change = {}) {
  JpegFixture f;
  f.width = width;
  f.height = height;
  if (change) change(f);
  return test_support::MakeJpeg(f);
}

class FillFocusTest : public ::testing::Test {
 protected:
  std::string Photo(const std::string& name, const Bytes& bytes) {
    WriteBytes(dir.File(name), bytes);
    return dir.File(name);
  }
  // The file the window saves after Load, Transform with Fill screen on and a move of the part to `focus`.
  Bytes WindowFile(const std::string& photo, const std::string& model, bool smooth, FillFocus focus) {
    Workspace window(24);
    window.LoadPicture(photo);
    window.SetFillScreen(true);
    window.SetSmoothPicture(smooth);
    window.TransformPicture(model);
    window.MoveFill(focus);
    window.SaveProducedPicture(dir.File("window.jpg"));
    return ReadBytes(dir.File("window.jpg"));
  }
  TempDir dir;
};

TEST_F(FillFocusTest, TheWindowSavesTheBatchsFileForEveryPhotoScreenAndFocus) {
  const struct {
    const char* name;
    std::function<Bytes()> make;
  } photos[] = {
      {"wide.jpg", [] { return Jpeg(900, 400); }},
      {"tall.jpg", [] { return Jpeg(300, 700); }},
      // Gray fixtures change down the photo only: a tall one, whose part moves down it.
      {"gray.jpg", [] { return Jpeg(50, 84, [](JpegFixture& f) { f.colours = FixtureColours::Gray; }); }},
      {"cmyk.jpg", [] { return Jpeg(500, 300, [](JpegFixture& f) { f.colours = FixtureColours::Cmyk; }); }},
      {"turned-6.jpg",
       [] { return test_support::WithApp1(Jpeg(800, 300), test_support::OrientationTiff(6)); }},
      {"turned-3.jpg",
       [] { return test_support::WithApp1(Jpeg(700, 260), test_support::OrientationTiff(3)); }},
      {"p3.jpg", [] { return test_support::WithIccProfile(Jpeg(640, 300), test_support::P3LikeProfile()); }},
      {"photo.heic",
       [] {
         test_support::HeifFixture f;
         f.width = 300;
         f.height = 140;
         return test_support::MakeHeif(f);
       }},
      {"photo.png",
       [] {
         test_support::PngFixture f;
         f.width = 260;
         f.height = 500;
         return test_support::MakePng(f);
       }},
  };
  const FillFocus focuses[] = {{0, 0}, {0, 5000}, {5000, 5000}, {10000, 10000}, {3333, 6667}, {10000, 0}};
  for (const auto& photo : photos) {
    const std::string path = Photo(photo.name, photo.make());
    const PhotoFile file = ReadPhotoFile(path);
    // A portrait screen and a landscape one: the part moves across one photo and down the other.
    for (const char* model : {"Sony Ericsson z1010", "Sanyo 5300"}) {
      for (const bool smooth : {false, true}) {
        std::vector<Bytes> files;
        for (const FillFocus focus : focuses) {
          SCOPED_TRACE(std::string(photo.name) + ", " + model + (smooth ? ", smooth, " : ", point, ") +
                       FocusText(focus));
          PictureTarget target{LookUpScreen(model), true, smooth};
          target.focus = focus;
          const Bytes batch = EncodePhonePicture(file, target);
          EXPECT_EQ(WindowFile(path, model, smooth, focus), batch);
          files.push_back(batch);
        }
        // The focus is not ignored: the left or top edge and the right or bottom one differ.
        EXPECT_NE(files[0], files[3]) << photo.name << ", " << model;
      }
    }
  }
}

// 50,50 is the fill every earlier run made: the centred part, byte for byte.
TEST_F(FillFocusTest, TheCentreIsTheFillWithNoFocusGiven) {
  const std::string path = Photo("wide.jpg", Jpeg(900, 400));
  for (const bool smooth : {false, true}) {
    PictureTarget target{LookUpScreen("Sony Ericsson z1010"), true, smooth};
    const Bytes centred = EncodePhonePicture(ReadPhotoFile(path), target);
    target.focus = {5000, 5000};
    EXPECT_EQ(EncodePhonePicture(ReadPhotoFile(path), target), centred);
    EXPECT_EQ(WindowFile(path, "Sony Ericsson z1010", smooth, kCentredFocus), centred);
  }
}

// A new photo or a new screen starts centred; Transform for the same screen, and the items, keep the focus.
TEST_F(FillFocusTest, ANewPhotoOrScreenStartsCentred) {
  const std::string path = Photo("wide.jpg", Jpeg(900, 400));
  Workspace window(24);
  window.LoadPicture(path);
  window.SetFillScreen(true);
  window.TransformPicture("Sony Ericsson z1010");
  EXPECT_EQ(window.Focus(), kCentredFocus);
  window.MoveFill({0, 5000});
  EXPECT_EQ(window.Focus(), (FillFocus{0, 5000}));
  EXPECT_EQ(window.FillPart().left, 0);
  window.SetSmoothPicture(true);
  window.TransformPicture("Sony Ericsson z1010");
  EXPECT_EQ(window.Focus(), (FillFocus{0, 5000})) << "the same screen keeps it";
  window.TransformPicture("Sanyo 5300");
  EXPECT_EQ(window.Focus(), kCentredFocus) << "another screen";
  window.MoveFill({10000, 0});
  window.LoadPicture(path);
  EXPECT_EQ(window.Focus(), kCentredFocus) << "a load";
  EXPECT_EQ(window.FillPart(), CropRect{}) << "no fill picture is produced after a load";
}

// Moving the part while the produced picture fits the screen only changes the focus; the focus is kept to
// its scale.
TEST_F(FillFocusTest, AMoveWithoutAFillPictureChangesOnlyTheFocus) {
  const std::string path = Photo("wide.jpg", Jpeg(900, 400));
  Workspace window(24);
  window.LoadPicture(path);
  window.TransformPicture("Sony Ericsson z1010");
  const Raster fitted = window.ProducedRaster();
  window.MoveFill({-20, 20000});
  EXPECT_EQ(window.Focus(), (FillFocus{0, 10000}));
  EXPECT_TRUE(window.ProducedRaster().SharesPixelsWith(fitted));
  EXPECT_EQ(window.FillPart(), CropRect{});
}

}  // namespace
}  // namespace fenmora
