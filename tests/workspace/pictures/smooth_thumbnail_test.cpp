// Smooth pictures of HEIF photos from their stored thumbnails, when asked for: which decode serves for each
// kind of file (no thumbnail, one that serves, one too small, one of another shape, several, under a rotation
// or a mirror, with the photo's profile or its own), what the picture is then (the picture of a file whose
// photo is that thumbnail), the window's file equal to the batch's, and point-sampled files unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/heif_fixtures.h"
#include "tests/support/icc_profiles.h"
#include "tests/support/jpeg_fixtures.h"
#include "workspace/formats/heif/heif_decoder.h"
#include "workspace/pictures/phone_picture.h"
#include "workspace/workspace.h"

namespace fenmora {
namespace {

using test_support::Bytes;
using test_support::HeifFixture;
using test_support::HeifThumbnailFixture;

const char kModel[] = "Sony Ericsson z1010";  // 176 x 220: a 320 x 240 photo fits as 176 x 132
constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct Row {
  const char* name = "";
  int orientation = 1;
  bool photoProfile = false;
  std::vector<HeifThumbnailFixture> thumbnails = {};
  // The screen and the fill; the window's Transform is the model's fit.
  ScreenBox screen = LookUpScreen(kModel);
  bool fill = false;
  // The thumbnail that serves (its index in `thumbnails`), or -1 for the photo.
  int served = -1;
  // Whether the picture equals the one of a file whose photo is the serving thumbnail: only where the
  // thumbnail's fitted size is the photo's (a thumbnail a pixel off the shape fits a pixel off).
  bool sameFit = true;
};

Bytes Photo(const Row& row) {
  HeifFixture f;
  f.width = kWidth;
  f.height = kHeight;
  f.orientation = row.orientation;
  if (row.photoProfile) f.iccProfile = test_support::P3LikeProfile();
  f.thumbnails = row.thumbnails;
  return test_support::MakeHeif(f);
}

// A file whose photo is the row's serving thumbnail, as the thumbnail is stored: the same pixels, rotation,
// mirror, and colours (its own profile, else the photo's).
Bytes ThumbnailAsPhoto(const Row& row) {
  const HeifThumbnailFixture& t = row.thumbnails[static_cast<std::size_t>(row.served)];
  HeifFixture f;
  f.width = t.width;
  f.height = t.height;
  f.paintedWidth = kWidth;
  f.paintedHeight = kHeight;
  f.orientation = row.orientation;
  f.iccProfile =
      !t.iccProfile.empty() ? t.iccProfile : (row.photoProfile ? test_support::P3LikeProfile() : Bytes{});
  return test_support::MakeHeif(f);
}

HeifThumbnailFixture Thumb(int width, int height, Bytes icc = {}) {
  return {width, height, std::move(icc)};
}

const std::vector<Row> kRows = {
    {.name = "NoThumbnail"},
    {.name = "OneThatServes", .thumbnails = {Thumb(192, 144)}, .served = 0},
    {.name = "TooSmall", .thumbnails = {Thumb(160, 120)}},
    {.name = "TooSmallInOneDirection", .thumbnails = {Thumb(176, 131)}},
    {.name = "AnotherShape", .thumbnails = {Thumb(192, 128)}},
    {.name = "APixelOffTheShape", .thumbnails = {Thumb(193, 144)}, .served = 0, .sameFit = false},
    {.name = "MoreThanAPixelOffTheShape",
     .thumbnails = {Thumb(195, 144)}},  // 194 is 0.6 x 320 + 2, but f = 0.605 fits 193.6 x 145.2
    {.name = "TheSmallestThatServes",
     .thumbnails = {Thumb(160, 120), Thumb(256, 192), Thumb(192, 144)},
     .served = 2},
    // Stored 320 x 240 and turned a quarter: upright 240 x 320, fitted 165 x 220; the thumbnail turns too.
    {.name = "Rotated", .orientation = 6, .thumbnails = {Thumb(256, 192)}, .served = 0},
    {.name = "RotatedTooSmall", .orientation = 6, .thumbnails = {Thumb(192, 144)}},
    {.name = "Mirrored", .orientation = 2, .thumbnails = {Thumb(192, 144)}, .served = 0},
    {.name = "RotatedAndMirrored", .orientation = 5, .thumbnails = {Thumb(256, 192)}, .served = 0},
    {.name = "PhotosProfile", .photoProfile = true, .thumbnails = {Thumb(192, 144)}, .served = 0},
    {.name = "ThumbnailsOwnProfile",
     .photoProfile = true,
     .thumbnails = {Thumb(192, 144, test_support::AdobeLikeProfile())},
     .served = 0},
    {.name = "PhotosProfileNoThumbnail", .photoProfile = true},
    // A fill of 120 x 120 takes 144 x 144 of a 192 x 144 thumbnail; one of 150 x 150 would need more.
    {.name = "FillThatServes",
     .thumbnails = {Thumb(192, 144)},
     .screen = {120, 120},
     .fill = true,
     .served = 0},
    {.name = "FillTooLarge", .thumbnails = {Thumb(192, 144)}, .screen = {150, 150}, .fill = true},
};

class SmoothThumbnail : public ::testing::TestWithParam<Row> {};

PictureTarget Target(const Row& row, bool smooth, bool thumbnails) {
  return {.screen = row.screen, .fill = row.fill, .smooth = smooth, .thumbnails = thumbnails};
}

std::vector<uint8_t> WindowSaves(const std::string& photo, const std::string& output, bool smooth,
                                 bool thumbnails) {
  Workspace workspace;
  workspace.SetSmoothPicture(smooth);
  workspace.SetUseThumbnails(thumbnails);
  workspace.LoadPicture(photo);
  workspace.TransformPicture(kModel);
  workspace.SaveProducedPicture(output);
  return test_support::ReadBytes(output);
}

TEST_P(SmoothThumbnail, ServesWhereItHasThePhotosShapeAndSize) {
  const Row& row = GetParam();
  test_support::TempDir dir;
  const std::string input = dir.File("photo.heic");
  test_support::WriteBytes(input, Photo(row));
  const PhotoFile photo = ReadPhotoFile(input);

  bool fromThumbnail = true;
  const std::vector<uint8_t> picture = EncodePhonePicture(photo, Target(row, true, true), &fromThumbnail);
  EXPECT_EQ(fromThumbnail, row.served >= 0);
  const std::vector<uint8_t> fromPhoto = EncodePhonePicture(photo, Target(row, true, false), &fromThumbnail);
  EXPECT_FALSE(fromThumbnail);
  if (row.served < 0) {
    EXPECT_EQ(picture, fromPhoto) << "as without thumbnails";
  } else {
    EXPECT_NE(picture, fromPhoto);
    if (row.sameFit) {
      test_support::WriteBytes(dir.File("thumbnail.heic"), ThumbnailAsPhoto(row));
      EXPECT_EQ(picture,
                EncodePhonePicture(ReadPhotoFile(dir.File("thumbnail.heic")), Target(row, true, false)))
          << "the thumbnail's own picture, in its own colours or the photo's";
    }
  }
  // Point-sampled pictures never come from a thumbnail.
  EXPECT_EQ(EncodePhonePicture(photo, Target(row, false, true), &fromThumbnail),
            EncodePhonePicture(photo, Target(row, false, false)));
  EXPECT_FALSE(fromThumbnail);

  if (row.fill || !(row.screen == LookUpScreen(kModel))) return;  // the window has no fill
  EXPECT_EQ(WindowSaves(input, dir.File("window.jpg"), true, true), picture);
  EXPECT_EQ(WindowSaves(input, dir.File("window.jpg"), false, true),
            WindowSaves(input, dir.File("plain.jpg"), false, false));
}

INSTANTIATE_TEST_SUITE_P(Heif, SmoothThumbnail, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HeifThumbnailShape, EachSideWithinOnePixelOfThePhotosScaledByOneFactor) {
  struct Case {
    int32_t width, height, photoWidth, photoHeight;
    bool same;
  };
  for (const Case& c : std::vector<Case>{{320, 240, 4032, 3024, true},
                                         {321, 240, 4032, 3024, true},
                                         {322, 240, 4032, 3024, true},  // f = 0.07965: 321.2 x 240.9
                                         {323, 240, 4032, 3024, false},
                                         {240, 320, 4032, 3024, false},
                                         {320, 180, 4032, 3024, false},
                                         {1, 1, 3, 2, true},  // f = 0.4: 1.2 and 0.8 are each a pixel off
                                         {4032, 3024, 4032, 3024, true},
                                         {0, 240, 4032, 3024, false},
                                         {320, 240, 0, 3024, false}}) {
    EXPECT_EQ(HasPhotoShape(c.width, c.height, c.photoWidth, c.photoHeight), c.same)
        << c.width << " x " << c.height << " of " << c.photoWidth << " x " << c.photoHeight;
  }
}

// A thumbnail that libheif cannot decode, or that libde265 decodes only with fault (libheif 1.15 then gives
// its picture without a word), leaves the photo to its full decode, in the window and the batch alike.
TEST(HeifThumbnailDamaged, LeavesThePictureToThePhoto) {
  HeifFixture f;
  f.width = kWidth;
  f.height = kHeight;
  f.thumbnails = {Thumb(192, 144)};
  const Bytes sound = test_support::MakeHeif(f);
  const Row row{.thumbnails = f.thumbnails, .served = 0};
  const Bytes data = test_support::CodedImageOf(ThumbnailAsPhoto(row)).data;
  const auto start = static_cast<std::size_t>(
      std::search(sound.begin(), sound.end(), data.begin(), data.end()) - sound.begin());
  ASSERT_LT(start, sound.size());
  struct Damage {
    std::string name;
    std::function<void(Bytes&)> apply;  // to the file's copy of the thumbnail's data, at `start`
  };
  std::vector<Damage> damages = {
      {"a first NAL unit longer than the data",
       [&](Bytes& file) { std::fill_n(&file[start], 4, uint8_t{0x7F}); }},
      {"the slice's data cut to a third, its length told",
       [&](Bytes& file) {
         const std::size_t kept = (data.size() - 4) / 3;
         for (int i = 0; i < 4; ++i) file[start + i] = static_cast<uint8_t>(kept >> (24 - 8 * i));
         std::fill(file.begin() + static_cast<std::ptrdiff_t>(start + 4 + kept),
                   file.begin() + static_cast<std::ptrdiff_t>(start + data.size()), uint8_t{0});
       }},
  };
  // Noise in place of the slice's data past its first 12 bytes (its header): libheif decodes it to a dim
  // gray picture and reports nothing.
  for (int seed = 0; seed < 10; ++seed) {
    damages.push_back({"noise " + std::to_string(seed), [&, seed](Bytes& file) {
                         std::mt19937 noise(static_cast<unsigned>(seed));
                         for (std::size_t i = 4 + 12; i < data.size(); ++i)
                           file[start + i] = static_cast<uint8_t>(noise());
                       }});
  }
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    Bytes file = sound;
    damage.apply(file);
    test_support::TempDir dir;
    const std::string input = dir.File("photo.heic");
    test_support::WriteBytes(input, file);
    const PhotoFile photo = ReadPhotoFile(input);
    const PictureTarget target{.screen = LookUpScreen(kModel), .smooth = true, .thumbnails = true};
    bool fromThumbnail = true;
    const std::vector<uint8_t> picture = EncodePhonePicture(photo, target, &fromThumbnail);
    EXPECT_FALSE(fromThumbnail);
    EXPECT_EQ(picture, EncodePhonePicture(photo, {.screen = target.screen, .smooth = true}));
    EXPECT_EQ(WindowSaves(input, dir.File("window.jpg"), true, true), picture);
  }
}

}  // namespace
}  // namespace fenmora
