/*
 * Checks that a JPEG's Exif orientation is applied while decoding, so the rest of the program sees
 * only upright pictures. One test follows a photo with coloured quarters from file through a
 * workspace to the saved result, using a hand-written table as its reference. Others decode the
 * same JPEG with and without a tag and compare pixels through the stored-point mapping, so they
 * rely on the untagged decode being right. The last feeds in malformed Exif blocks and expects the
 * photo to decode as if it had no tag.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/exif_blocks.h"
#include "tests/support/jpeg_fixtures.h"
#include "workspace/formats/jpeg/exif_orientation.h"
#include "workspace/formats/jpeg/jpeg_decoder.h"
#include "workspace/jpeg_picture.h"
#include "workspace/workspace.h"

namespace fenmora {
namespace {

using test_support::EncodeRgb;
using test_support::FixtureColours;
using test_support::JpegFixture;
using test_support::MakeJpeg;
using test_support::OrientationTiff;
using test_support::TempDir;
using test_support::WithApp1;
using test_support::WriteBytes;

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// A stored picture whose four quarters are the given colours (top left, top right, bottom left, bottom
// right).
std::vector<uint8_t> Quarters(int width, int height, const std::array<Rgb, 4>& corners) {
  // The cast comes before the multiplication, so the product is computed in size_t rather than
  // int.
  std::vector<uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The lower half adds 2 and the right half adds 1, matching the order of the corners: in a
      // 48 x 32 picture, pixel (30, 20) gives 2 + 1 = 3, the bottom right colour.
      const Rgb c = corners[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
      uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
      p[0] = c.red, p[1] = c.green, p[2] = c.blue;
    }
  }
  return EncodeRgb(width, height, rgb);
}

// JPEG is lossy, so colours are compared with a margin: a channel may be off by up to 23. The four
// test colours differ from one another by 255 in at least one channel, so the margin cannot
// mistake one for another.
bool Near(Rgb got, Rgb want) {
  return std::abs(got.red - want.red) < 24 && std::abs(got.green - want.green) < 24 &&
         std::abs(got.blue - want.blue) < 24;
}

// What each tag stores in its corners when the upright picture has red, green, blue and white in its top
// left, top right, bottom left and bottom right corners: the tag's meaning, written out by hand.
struct TagRow {
  int tag;
  std::array<Rgb, 4> storedCorners;
};
// Worked for tag 6, whose stored picture needs a quarter turn clockwise: the stored bottom left
// (red) becomes the top left, the stored top left (green) the top right, the stored top right
// (white) the bottom right and the stored bottom right (blue) the bottom left.
const TagRow kTags[] = {
    {1, {kRed, kGreen, kBlue, kWhite}}, {2, {kGreen, kRed, kWhite, kBlue}},
    {3, {kWhite, kBlue, kGreen, kRed}}, {4, {kBlue, kWhite, kRed, kGreen}},
    {5, {kRed, kBlue, kGreen, kWhite}}, {6, {kGreen, kWhite, kRed, kBlue}},
    {7, {kWhite, kGreen, kBlue, kRed}}, {8, {kBlue, kRed, kWhite, kGreen}},
};

TEST(Orientation, EveryTagShowsThePhotoUprightFitsItAndSavesItUpright) {
  // The sides differ so that a missing swap of width and height shows up in the size checks.
  constexpr int kStoredWidth = 48, kStoredHeight = 32;
  for (const TagRow& row : kTags) {
    SCOPED_TRACE("tag " + std::to_string(row.tag));
    TempDir dir;
    // Even tags are written big-endian and odd ones little-endian, so the loop covers both byte
    // orders.
    const auto photo = WithApp1(Quarters(kStoredWidth, kStoredHeight, row.storedCorners),
                                OrientationTiff(static_cast<uint16_t>(row.tag), row.tag % 2 == 0));
    WriteBytes(dir.File("photo.jpg"), photo);
    Workspace workspace;
    workspace.LoadPicture(dir.File("photo.jpg"));

    // Tags 5 to 8 include a quarter turn and swap the sides; 1 to 4 only mirror or half-turn the
    // picture.
    const bool turned = row.tag >= 5;
    const Raster& view = workspace.ViewBitmap();
    ASSERT_EQ(view.Width(), turned ? kStoredHeight : kStoredWidth);
    ASSERT_EQ(view.Height(), turned ? kStoredWidth : kStoredHeight);
    // The source picture must be upright too, not just the view.
    EXPECT_EQ(workspace.SourcePicture()->Width(), view.Width());
    const int right = view.Width() - 1, bottom = view.Height() - 1;
    EXPECT_TRUE(Near(view.PixelColour(0, 0), kRed));
    EXPECT_TRUE(Near(view.PixelColour(right, 0), kGreen));
    EXPECT_TRUE(Near(view.PixelColour(0, bottom), kBlue));
    EXPECT_TRUE(Near(view.PixelColour(right, bottom), kWhite));

    // 48 x 32 and 32 x 48 into 128 x 160.
    workspace.TransformPicture("Sony Ericsson t610");
    // The upright sides decide the fit. 48 x 32 is limited by its width: 32 * 128 / 48 = 85.3, so
    // 85. Turned to 32 x 48 it is limited by its height: 32 * 160 / 48 = 106.7, so 107.
    EXPECT_EQ(workspace.Fitted(), turned ? (FittedSize{107, 160}) : (FittedSize{128, 85}));
    workspace.SaveProducedPicture(dir.File("phone.jpg"));
    const auto saved = test_support::ReadBytes(dir.File("phone.jpg"));
    // The pixels are already turned, so a tag left in the saved file would make a viewer turn them
    // a second time.
    const JpegHeader header = ReadJpegHeader(saved.data(), saved.size());
    EXPECT_EQ(header.orientation, Orientation::Upright) << "the saved file carries no orientation";
    EXPECT_EQ(header.width, workspace.Fitted().FittedWidth);
    EXPECT_EQ(header.height, workspace.Fitted().FittedHeight);
  }
}

Raster Decode(const std::vector<uint8_t>& bytes, int displayDepth) {
  return DecodeJpeg(bytes.data(), bytes.size(), displayDepth);
}

// A tagged photo decodes to exactly the untagged decode turned by the tag: same palette, same bytes.
void ExpectTurnedCopy(const std::vector<uint8_t>& jpeg, int displayDepth, const std::vector<int>& tags) {
  const Raster stored = Decode(jpeg, displayDepth);
  for (const int tag : tags) {
    SCOPED_TRACE("tag " + std::to_string(tag));
    const Raster upright = Decode(WithApp1(jpeg, OrientationTiff(static_cast<uint16_t>(tag))), displayDepth);
    const bool turned = tag >= 5;
    ASSERT_EQ(upright.Width(), turned ? stored.Height() : stored.Width());
    ASSERT_EQ(upright.Height(), turned ? stored.Width() : stored.Height());
    ASSERT_EQ(upright.Format(), stored.Format());
    // Indexed pixels are compared by their index bytes below, which means equal colours only if
    // the palettes are equal as well.
    EXPECT_EQ(upright.Palette(), stored.Palette());
    const int bytes = upright.BytesPerPixel();
    // Stops reporting after five wrong pixels for each tag, so that a wrong turn does not flood
    // the log with every pixel.
    int wrong = 0;
    for (int y = 0; y < upright.Height() && wrong < 5; ++y) {
      const uint8_t* row = upright.ScanLine(y);
      for (int x = 0; x < upright.Width(); ++x) {
        // Goes from the upright pixel back to where it is stored, hence the stored sides as
        // arguments. With tag 6 and a 48 x 32 stored picture, upright (0, 0) comes from stored (0,
        // 31).
        const StoredPoint p = StoredPointOf(OrientationFromTag(tag), x, y, stored.Width(), stored.Height());
        const uint8_t* want = stored.ScanLine(p.y) + static_cast<std::size_t>(p.x) * bytes;
        if (std::memcmp(row + static_cast<std::size_t>(x) * bytes, want, bytes) != 0 && ++wrong <= 5)
          ADD_FAILURE() << "pixel " << x << ", " << y;
      }
    }
  }
}

TEST(Orientation, TurnedDecodesAreTheUprightDecodeTurnedByteForByte) {
  const std::vector<int> allTags = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Kind {
    const char* name;
    JpegFixture fixture;
    int displayDepth;
  };
  // Sizes that are not multiples of a block, and taller than one band of turned rows.
  const Kind kinds[] = {
      {"colour 4:2:0", {.width = 150, .height = 97}, 24},
      {"colour 4:4:4 progressive",
       {.width = 67, .height = 140, .progressive = true, .hSampling = 1, .vSampling = 1},
       24},
      {"gray, quantised", {.width = 83, .height = 131, .colours = FixtureColours::Gray}, 24},
      {"CMYK", {.width = 70, .height = 67, .colours = FixtureColours::Cmyk}, 24},
      {"colour on an 8-bit display", {.width = 61, .height = 45}, 8},
      {"one row", {.width = 9, .height = 1}, 24},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    ExpectTurnedCopy(MakeJpeg(kind.fixture), kind.displayDepth, allTags);
  }
}

TEST(Orientation, ALargePhotoSplitBetweenTwoDecodersTurnsTheSame) {
  // Tag 3 keeps the sides, while 6 and 8 swap them by quarter turns in opposite directions.
  ExpectTurnedCopy(test_support::ReadBytes(test_support::RealPhotoPath()), 24, {3, 6, 8});
}

TEST(Orientation, DamagedExifBlocksLeaveThePhotoUnturned) {
  const auto jpeg = MakeJpeg({.width = 48, .height = 32});
  using test_support::IfdEntry;
  using test_support::MakeTiff;
  const IfdEntry six{.value = 6};
  struct Case {
    const char* name;
    std::vector<uint8_t> photo;
    // The tag the reader should come up with; 1 stands for a photo left as stored.
    int orientation;
  };
  const std::vector<uint8_t> tiff6 = OrientationTiff(6);
  auto cutTiff = tiff6;
  cutTiff.resize(tiff6.size() - 14);  // IFD0's last entries lie past the segment's end
  // The first three blocks are valid and must turn the photo, so a reader that gave up on
  // everything would fail here. Values 0 and 9 sit just outside the valid range of 1 to 8. A
  // next-IFD offset of 8 points right behind the TIFF header, so following the chain without a
  // limit would never end.
  const Case cases[] = {
      {"little-endian tag 6 (turns)", WithApp1(jpeg, tiff6), 6},
      {"big-endian tag 8 (turns)", WithApp1(jpeg, OrientationTiff(8, true)), 8},
      {"after another APP1 segment (turns)", WithApp1(WithApp1(jpeg, tiff6), {'h', 't', 't', 'p', 0}, false),
       6},
      {"value 0", WithApp1(jpeg, OrientationTiff(0)), 1},
      {"value 9", WithApp1(jpeg, OrientationTiff(9)), 1},
      {"wrong type", WithApp1(jpeg, MakeTiff({.entries = {{.type = 4, .value = 6}}})), 1},
      {"wrong count", WithApp1(jpeg, MakeTiff({.entries = {{.count = 2, .value = 6}}})), 1},
      {"IFD0 past the end", WithApp1(jpeg, MakeTiff({.entries = {six}, .ifdOffset = 5000})), 1},
      {"entry count overruns the segment", WithApp1(jpeg, MakeTiff({.entries = {six}, .countDelta = 40})), 1},
      {"segment cut short", WithApp1(jpeg, cutTiff), 1},
      {"IFD chain loops back, no tag in IFD0",
       WithApp1(jpeg, MakeTiff({.entries = {{.tag = 0x010F}}, .nextIfd = 8})), 1},
      {"no Exif header", WithApp1(jpeg, tiff6, false), 1},
      {"not a TIFF header", WithApp1(jpeg, {'X', 'X', 42, 0, 8, 0, 0, 0}), 1},
      {"TIFF magic not 42", WithApp1(jpeg, {'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0}), 1},
      {"empty Exif block", WithApp1(jpeg, {}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadExifOrientation(c.photo.data(), c.photo.size()), OrientationFromTag(c.orientation));
    const JpegHeader header = ReadJpegHeader(c.photo.data(), c.photo.size());
    // True only for the cases expecting 6 or 8, where the header must report 32 x 48.
    const bool turned = SwapsSides(OrientationFromTag(c.orientation));
    EXPECT_EQ(header.width, turned ? 32 : 48);
    EXPECT_EQ(header.height, turned ? 48 : 32);
    // Bad metadata must not stop the decode either: an exception here would fail the test.
    const Raster raster = DecodeJpeg(c.photo.data(), c.photo.size(), 24);
    EXPECT_EQ(raster.Width(), header.width);
  }
}

}  // namespace
}  // namespace fenmora
