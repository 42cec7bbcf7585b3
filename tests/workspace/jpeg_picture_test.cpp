/*
 * Checks JpegPicture in both directions, reading JPEGs and writing them, against fixtures made in
 * memory. The reading tests build bytes with MakeJpeg, pass them through a temporary file in
 * Loaded, then call Decoded, whose draw triggers the decode that the load leaves undone. The
 * saving tests start from a raster given to Assign, call SaveToFile and inspect the bytes or load
 * them again. Since JPEG is lossy, colours are compared within limits, while error texts, markers
 * and quantisation tables must match exactly.
 */
#include "workspace/jpeg_picture.h"

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/support/error_text.h"
#include "tests/support/fixture_difference.h"
#include "tests/support/jpeg_fixtures.h"

namespace fenmora {
namespace {

using test_support::ErrorOf;
using test_support::FixtureColour;
using test_support::FixtureColours;
using test_support::JpegError;
using test_support::JpegFixture;
using test_support::MakeJpeg;
using test_support::ReadBytes;
using test_support::TempDir;
using test_support::WorstDifference;
using test_support::WriteBytes;

constexpr uint8_t kScanMarker[] = {0xFF, 0xDA};

// Loads bytes through a file, as the program does.
JpegPicture Loaded(const std::vector<uint8_t>& bytes, int displayDepth = 24) {
  // dir goes out of scope at the return, while decoding waits for the first draw, so nothing after
  // this may count on the file still being there.
  TempDir dir;
  WriteBytes(dir.File("photo.jpg"), bytes);
  JpegPicture picture(displayDepth);
  picture.LoadFromFile(dir.File("photo.jpg"));
  return picture;
}

// Draws the whole picture at its own size. The picture is not const because the first draw decodes
// and keeps the raster. The target can come back with another pixel format and with shared pixels:
// a gray file gives Indexed8 although no format is named here.
Raster Decoded(JpegPicture& picture) {
  Raster target(picture.Width(), picture.Height());
  picture.Draw(target, {0, 0, picture.Width(), picture.Height()});
  return target;
}

TEST(JpegPicture, LoadReadsTheHeaderAndDecodesOnlyOnTheFirstDraw) {
  JpegFixture f;
  f.width = 40;
  f.height = 30;
  f.quality = 100;
  // Without chroma subsampling, and at quality 100, the loss stays small enough for the tight
  // limit of 6 below.
  f.hSampling = f.vSampling = 1;
  JpegPicture picture = Loaded(MakeJpeg(f));
  EXPECT_EQ(picture.Width(), 40);
  EXPECT_EQ(picture.Height(), 30);
  // This has to come before the first Decoded call, which fills the kept raster.
  EXPECT_FALSE(picture.DecodedRaster().has_value());
  const Raster first = Decoded(picture);
  ASSERT_TRUE(picture.DecodedRaster().has_value());
  // Equal colours could not tell a reused raster from a second decode; a shared pixel buffer can.
  EXPECT_TRUE(first.SharesPixelsWith(*picture.DecodedRaster()));
  EXPECT_EQ(first.Format(), PixelFormat::Rgb24);
  EXPECT_LE(WorstDifference(first), 6);
  const Raster second = Decoded(picture);
  EXPECT_TRUE(second.SharesPixelsWith(first)) << "the kept raster is reused, not decoded again";
}

TEST(JpegPicture, DecodesEveryKindOfColourFileToTheSameColours) {
  const struct {
    const char* why;
    FixtureColours colours;
    bool adobe, progressive, arithmetic;
    // h and v are sampling factors: 2 x 2 keeps one chroma sample for four pixels, 2 x 1 one for
    // two. Their product also picks the limit at the end of the loop, so 4:2:2 with 2 x 1 = 2 is
    // allowed 40 and 4:4:4 only 16.
    int restartRows, h, v;
  } cases[] = {
      {"4:2:0", FixtureColours::Rgb, false, false, false, 0, 2, 2},
      {"4:2:2", FixtureColours::Rgb, false, false, false, 0, 2, 1},
      {"4:4:4", FixtureColours::Rgb, false, false, false, 0, 1, 1},
      {"progressive", FixtureColours::Rgb, false, true, false, 0, 2, 2},
      {"arithmetic", FixtureColours::Rgb, false, false, true, 0, 2, 2},
      {"restart markers", FixtureColours::Rgb, false, false, false, 1, 2, 2},
      {"CMYK, Adobe", FixtureColours::Cmyk, true, false, false, 0, 1, 1},
      {"CMYK, plain", FixtureColours::Cmyk, false, false, false, 0, 1, 1},
      {"YCCK (chroma subsampled by default)", FixtureColours::Ycck, true, false, false, 0, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    JpegFixture f;
    // Neither side is a multiple of 8 or 16, so the right and bottom blocks are only partly used:
    // 50 = 3 x 16 + 2 and 37 = 2 x 16 + 5.
    f.width = 50;
    f.height = 37;
    f.quality = 95;
    f.colours = c.colours;
    f.adobeMarker = c.adobe;
    f.progressive = c.progressive;
    f.arithmetic = c.arithmetic;
    f.restartRows = c.restartRows;
    f.hSampling = c.h;
    f.vSampling = c.v;
    JpegPicture picture = Loaded(MakeJpeg(f));
    EXPECT_EQ(picture.Progressive(), c.progressive);
    const Raster raster = Decoded(picture);
    EXPECT_EQ(raster.Format(), PixelFormat::Rgb24);
    EXPECT_EQ(raster.Width(), 50);
    EXPECT_EQ(raster.Height(), 37);
    // Chroma subsampling of sharp gradients costs more than the quantisation does.
    EXPECT_LE(WorstDifference(raster), c.h * c.v > 1 ? 40 : 16);
  }
}

// Two routes lead to a palette raster: a gray file even at the default depth of 24, and a colour
// file once the depth is 8.
TEST(JpegPicture, GrayFilesAndSmallDisplaysDecodeToAtMost236PaletteColours) {
  JpegFixture gray;
  gray.colours = FixtureColours::Gray;
  JpegPicture grayPicture = Loaded(MakeJpeg(gray));
  EXPECT_TRUE(grayPicture.Grayscale());
  const Raster grayRaster = Decoded(grayPicture);
  ASSERT_EQ(grayRaster.Format(), PixelFormat::Indexed8);
  EXPECT_LE(grayRaster.Palette().size(), 236u);
  for (const Rgb& c : grayRaster.Palette()) EXPECT_TRUE(c.red == c.green && c.green == c.blue);

  JpegPicture colourOn8Bits = Loaded(MakeJpeg(JpegFixture{}), 8);
  const Raster indexed = Decoded(colourOn8Bits);
  ASSERT_EQ(indexed.Format(), PixelFormat::Indexed8);
  EXPECT_LE(indexed.Palette().size(), 236u);
  // A lower bound as well, so that a palette of just 16 colours cannot pass.
  EXPECT_GT(indexed.Palette().size(), 16u);
  std::set<uint8_t> used;
  for (int y = 0; y < indexed.Height(); ++y) {
    for (int x = 0; x < indexed.Width(); ++x) used.insert(indexed.ScanLine(y)[x]);
  }
  // The set is ordered, so rbegin() is the highest index in use; an index equal to the palette
  // size would already point past its end.
  EXPECT_LT(*used.rbegin(), indexed.Palette().size());
}

TEST(JpegPicture, ATruncatedFileDecodesAsFarAsItGoes) {
  JpegFixture f;
  f.width = 64;
  f.height = 64;
  auto bytes = MakeJpeg(f);
  // Cut half way through the entropy-coded data that follows the scan header.
  const auto scan = std::search(bytes.begin(), bytes.end(), std::begin(kScanMarker), std::end(kScanMarker));
  // If the marker were not found, scan would be end() and the resize below would cut nothing.
  ASSERT_NE(scan, bytes.end());
  // With a scan header at 600 in a file of 3000 bytes, this keeps 600 + 1200 = 1800.
  bytes.resize((scan - bytes.begin()) + (bytes.end() - scan) / 2);
  JpegPicture picture = Loaded(bytes);
  const Raster raster = Decoded(picture);
  // A sequential scan runs from top to bottom, so row 0 lies before the cut and row 63 after it.
  // Blocks without data decode as zero coefficients, which is mid-gray, 128.
  const Rgb top = raster.PixelColour(10, 0), bottom = raster.PixelColour(10, 63);
  uint8_t want[3];
  FixtureColour(10, 0, want);
  EXPECT_NEAR(top.green, want[1], 40);
  EXPECT_NEAR(bottom.red, 128, 8) << "gray below the cut";
}

TEST(JpegPicture, BadFilesFailWithTheirMessages) {
  TempDir dir;
  WriteBytes(dir.File("empty.jpg"), {});
  WriteBytes(dir.File("text.jpg"), {'h', 'e', 'l', 'l', 'o'});

  // An empty file is no error at load time and leaves a 0 x 0 picture; libjpeg's complaint appears
  // only when a draw asks for pixels.
  JpegPicture empty;
  EXPECT_EQ(ErrorOf([&] { empty.LoadFromFile(dir.File("empty.jpg")); }), "");
  EXPECT_EQ(empty.Width(), 0);
  EXPECT_EQ(empty.Height(), 0);
  Raster target;
  EXPECT_EQ(ErrorOf([&] { empty.Draw(target, {0, 0, 0, 0}); }), JpegError(JERR_INPUT_EMPTY));

  // Here the load itself fails, because it reads the header, yet the bytes stay available
  // afterwards.
  JpegPicture text;
  EXPECT_EQ(ErrorOf([&] { text.LoadFromFile(dir.File("text.jpg")); }), JpegError(JERR_NO_SOI));
  EXPECT_EQ(text.Width(), 0);
  EXPECT_EQ(text.EncodedData().size(), 5u) << "the bytes are kept";

  JpegPicture missing;
  const std::string name = dir.File("missing.jpg");
  EXPECT_EQ(ErrorOf([&] { missing.LoadFromFile(name); }), "Impossible d'ouvrir le fichier " + name);
}

// The markers of a JPEG file, as (marker, segment payload) in file order, up to the first scan.
std::vector<std::pair<int, std::vector<uint8_t>>> Markers(const std::vector<uint8_t>& jpeg) {
  std::vector<std::pair<int, std::vector<uint8_t>>> markers;
  // Starts after the two bytes of the SOI marker, which has no length field.
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const int marker = jpeg[at + 1];
    // The length is big-endian and counts its own two bytes but not the marker. For 00 10 it is
    // 16: the payload is 14 bytes from at + 4, and the next marker is 18 bytes on.
    const std::size_t length = (jpeg[at + 2] << 8) | jpeg[at + 3];
    markers.emplace_back(marker, std::vector<uint8_t>(jpeg.begin() + at + 4, jpeg.begin() + at + 2 + length));
    // Entropy-coded data follows the scan header and is not covered by its length, so stepping on
    // would not land on a marker.
    if (marker == 0xDA) break;
    at += 2 + length;
  }
  return markers;
}

TEST(JpegPicture, SavesABaselineJfifFileAtQuality90OnceAndAgainTheSame) {
  Raster raster(30, 20);
  for (int y = 0; y < 20; ++y) {
    // Three bytes a pixel: x = 29 fills bytes 87 to 89 of the line.
    for (int x = 0; x < 30; ++x) FixtureColour(x, y, raster.MutableScanLine(y) + 3 * x);
  }
  JpegPicture produced;
  produced.Assign(raster);
  EXPECT_TRUE(produced.EncodedData().empty()) << "nothing is encoded before the save";
  TempDir dir;
  produced.SaveToFile(dir.File("a.jpg"));
  produced.SaveToFile(dir.File("b.jpg"));
  const auto bytes = ReadBytes(dir.File("a.jpg"));
  EXPECT_EQ(bytes, ReadBytes(dir.File("b.jpg")));
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8);

  const auto markers = Markers(bytes);
  std::set<int> seen;
  for (const auto& m : markers) seen.insert(m.first);
  EXPECT_TRUE(seen.count(0xE0)) << "JFIF APP0";
  // Uses the first marker rather than the set, since JFIF wants its APP0 directly after SOI.
  EXPECT_EQ(std::string(markers.front().second.begin(), markers.front().second.begin() + 4), "JFIF");
  EXPECT_TRUE(seen.count(0xC0)) << "baseline SOF0";
  EXPECT_FALSE(seen.count(0xC2)) << "not progressive";
  // Quality 90 scales the standard tables by 20%: luminance starts 3 2 2, chrominance 3 4 4 (zigzag order).
  std::vector<std::vector<uint8_t>> tables;
  for (const auto& m : markers) {
    if (m.first == 0xDB) tables.push_back(m.second);
  }
  ASSERT_EQ(tables.size(), 2u);
  // The first payload byte carries the table number, 0 or 1, and the steps follow. At 20% a
  // luminance step of 16 becomes (16 x 20 + 50) / 100 = 3, and a chrominance step of 18 becomes
  // 410 / 100 = 4.
  EXPECT_EQ(std::vector<uint8_t>(tables[0].begin(), tables[0].begin() + 4),
            (std::vector<uint8_t>{0, 3, 2, 2}));
  EXPECT_EQ(std::vector<uint8_t>(tables[1].begin(), tables[1].begin() + 4),
            (std::vector<uint8_t>{1, 3, 4, 4}));

  JpegPicture reread = Loaded(bytes);
  EXPECT_EQ(reread.Width(), 30);
  EXPECT_LE(WorstDifference(Decoded(reread)), 48);
}

TEST(JpegPicture, APictureWithoutPixelsSavesNothingAndTouchesNoFile) {
  TempDir dir;
  const std::string existing = dir.File("keep.jpg");
  WriteBytes(existing, {1, 2, 3});
  // One zero side is enough to leave no pixels, so each side is tried alone besides the default
  // raster.
  for (const Raster& raster : {Raster(), Raster(128, 0), Raster(0, 5)}) {
    JpegPicture produced;
    produced.Assign(raster);
    // The save has to fail before the target is opened for writing, as opening would already empty
    // the old file or create the new one.
    EXPECT_NE(ErrorOf([&] { produced.SaveToFile(existing); }), "");
    EXPECT_NE(ErrorOf([&] { produced.SaveToFile(dir.File("new.jpg")); }), "");
    EXPECT_TRUE(produced.EncodedData().empty());
  }
  EXPECT_EQ(ReadBytes(existing), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(std::filesystem::exists(dir.File("new.jpg")));
}

TEST(JpegPicture, EncodesAnEightBitRasterThroughItsPalette) {
  Raster raster(16, 16, PixelFormat::Indexed8);
  // Indices 0 and 1 taken as brightness would both be nearly black, so strong red and blue show
  // that the palette was applied.
  raster.SetPalette({{250, 0, 0}, {0, 0, 250}});
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) raster.MutableScanLine(y)[x] = x < 8 ? 0 : 1;
  }
  JpegPicture produced;
  produced.Assign(raster);
  TempDir dir;
  produced.SaveToFile(dir.File("p.jpg"));
  JpegPicture reread = Loaded(ReadBytes(dir.File("p.jpg")));
  EXPECT_FALSE(reread.Grayscale());
  const Raster decoded = Decoded(reread);
  // Columns 2 and 13 keep away from the edge at x = 8, where subsampled chroma can mix the two
  // colours.
  EXPECT_GT(decoded.PixelColour(2, 8).red, 200);
  EXPECT_GT(decoded.PixelColour(13, 8).blue, 200);
}

}  // namespace
}  // namespace fenmora
