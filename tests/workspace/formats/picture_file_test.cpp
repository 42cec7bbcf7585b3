// The picture's file for each choice, held to the libraries' own tools: cjpeg for JPEG (the same pixels from
// a PPM file), cwebp for WebP, libspng's own decode for PNG.
#include "workspace/formats/picture_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/png_webp_fixtures.h"
#include "workspace/formats/jpeg/jpeg_decoder.h"
#include "workspace/formats/jpeg/jpeg_encoder.h"

namespace fenmora {
namespace {

using test_support::Bytes;
using test_support::TempDir;

// A picture with smooth parts and detail, so that quality, Huffman tables and progression all change the
// file: gradients with a pattern of fine stripes and a few hard edges.
Raster TestPicture(int width = 96, int height = 72) {
  Raster picture(width, height);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = picture.MutableScanLine(y);
    for (int x = 0; x < width; ++x) {
      // The coordinates start again every 85 pixels, so a picture 96 wide has a seam at x = 85,
      // and one taller than 85 has seams across it too.
      test_support::FixtureColour(x % 85, y % 85, row + 3 * x);
      // Inverts green in cells 3 wide and 5 high that form slanting stripes: in row 0 at x = 0 to
      // 2 and 12 to 14, in row 5 at x = 9 to 11. It changes the colour just written, so it has to
      // come after it.
      if ((x / 3 + y / 5) % 4 == 0) row[3 * x + 1] = static_cast<uint8_t>(255 - row[3 * x + 1]);
      // In the lower right quarter red jumps by 37 a pixel and 11 a row, wrapped to 8 bits, which
      // gives the encoders detail that is hard to compress.
      if (x > width / 2 && y > height / 2) row[3 * x] = static_cast<uint8_t>((x * 37 + y * 11) & 0xFF);
    }
  }
  return picture;
}

// Goes row by row so that padding at the end of a scan line stays out. It reads three bytes a
// pixel, so the raster must hold 24-bit colour; an indexed one has to go through PixelColour
// instead.
Bytes PackedRgb(const Raster& picture) {
  Bytes rgb;
  for (int y = 0; y < picture.Height(); ++y) {
    const uint8_t* row = picture.ScanLine(y);
    rgb.insert(rgb.end(), row, row + 3 * picture.Width());
  }
  return rgb;
}

// Runs a command; false when it fails.
bool Run(const std::string& command) {
  // A tool that is not installed also ends here as false, since the shell then exits with a status
  // other than 0.
  return std::system((command + " 2>/dev/null").c_str()) == 0;
}

// cjpeg's file of the picture's pixels with its `flags`.
Bytes CjpegFile(const Raster& picture, const std::string& flags) {
  const TempDir dir;
  Bytes ppm;
  // P6 is the binary PPM: after the maximum of 255 and one newline the samples follow raw, a byte
  // each, just as PackedRgb gives them.
  const std::string header =
      "P6\n" + std::to_string(picture.Width()) + " " + std::to_string(picture.Height()) + "\n255\n";
  ppm.assign(header.begin(), header.end());
  const Bytes rgb = PackedRgb(picture);
  ppm.insert(ppm.end(), rgb.begin(), rgb.end());
  test_support::WriteBytes(dir.File("in.ppm"), ppm);
  // An ASSERT would return without a value and so does not compile in this function. After a
  // failed run the test is marked as failed and the read below still takes place.
  EXPECT_TRUE(Run("cjpeg " + flags + " -outfile " + dir.File("out.jpg") + " " + dir.File("in.ppm")));
  return test_support::ReadBytes(dir.File("out.jpg"));
}

// cwebp's file of the picture's pixels (given as a PNG) at `quality`.
Bytes CwebpFile(const Raster& picture, int quality) {
  const TempDir dir;
  // PNG is lossless, so cwebp starts from exactly the raster's pixels.
  test_support::WriteBytes(
      dir.File("in.png"),
      test_support::EncodePngRgb(static_cast<uint32_t>(picture.Width()),
                                 static_cast<uint32_t>(picture.Height()), PackedRgb(picture), 6));
  // Only the quality is given. Everything else stays at cwebp's defaults, and comparing bytes
  // holds the encoder to those as well.
  EXPECT_TRUE(Run("cwebp -quiet -q " + std::to_string(quality) + " -o " + dir.File("out.webp") + " " +
                  dir.File("in.png")));
  return test_support::ReadBytes(dir.File("out.webp"));
}

// Leaves the format and maxBytes at their defaults: JPEG, and no limit until a test sets one.
PictureFile Jpeg(int quality, bool optimize = false, bool progressive = false) {
  PictureFile file;
  file.quality = quality;
  file.optimize = optimize;
  file.progressive = progressive;
  return file;
}

TEST(PictureFileTest, DefaultIsTheBaselineQuality90File) {
  const Raster picture = TestPicture();
  Bytes program;
  EncodeJpeg(picture, program);
  const EncodedPicture file = EncodePictureFile(picture, PictureFile{}, {});
  EXPECT_EQ(file.bytes, program);
  // The comparison above ties the default choice to EncodeJpeg; this one ties both to cjpeg, so a
  // setting that changed in both at once would still show.
  EXPECT_EQ(file.bytes, CjpegFile(picture, "-quality 90"));
  EXPECT_EQ(file.quality, 90);
}

// Quantisation tables stay 8-bit (baseline) at every quality, so cjpeg is asked for -baseline: above quality
// 24 that changes nothing, below it keeps the file one every phone reads.
TEST(PictureFileTest, EachQualityAndLeverIsCjpegsFile) {
  const Raster picture = TestPicture();
  struct Lever {
    bool optimize, progressive;
    // Starts with a space because it is appended straight to the quality's digits.
    const char* flags;
  };
  for (const Lever lever :
       {Lever{false, false, ""}, Lever{true, false, " -optimize"}, Lever{false, true, " -progressive"},
        Lever{true, true, " -optimize -progressive"}}) {
    // Below 50 libjpeg scales its tables by 5000 / quality percent. At 24 that is 208, and the
    // largest entry, 121, becomes 252, which fits in 8 bits; at 10 it is 500, and the entry would
    // be 605 without the cap at 255.
    for (const int quality : {1, 10, 24, 25, 50, 75, 90, 95, 100}) {
      SCOPED_TRACE("quality " + std::to_string(quality) + lever.flags);
      const EncodedPicture file =
          EncodePictureFile(picture, Jpeg(quality, lever.optimize, lever.progressive), {});
      EXPECT_EQ(file.bytes,
                CjpegFile(picture, "-baseline -quality " + std::to_string(quality) + lever.flags));
      EXPECT_EQ(file.quality, quality);
    }
  }
}

// Both levers change only how the same quantised coefficients are coded, not the coefficients, so
// the decoded pixels are compared exactly and not within a tolerance.
TEST(PictureFileTest, OptimizeKeepsThePixelsInFewerBytes) {
  for (const int quality : {30, 75, 90, 100}) {
    // 17 x 5 is no multiple of the 8 x 8 block in either direction, so its edge blocks are partly
    // filled.
    for (const Raster& picture : {TestPicture(), TestPicture(240, 320), TestPicture(17, 5)}) {
      SCOPED_TRACE(std::to_string(quality) + " " + std::to_string(picture.Width()));
      const Bytes plain = EncodePictureFile(picture, Jpeg(quality), {}).bytes;
      const Bytes optimized = EncodePictureFile(picture, Jpeg(quality, true), {}).bytes;
      EXPECT_LT(optimized.size(), plain.size());
      const Raster a = DecodeJpeg(plain.data(), plain.size(), 24);
      const Raster b = DecodeJpeg(optimized.data(), optimized.size(), 24);
      EXPECT_EQ(PackedRgb(a), PackedRgb(b));
      // Only the pixels are checked for this one: its several scans have headers of their own,
      // which can outweigh the gain in a tiny picture.
      const Bytes progressive = EncodePictureFile(picture, Jpeg(quality, true, true), {}).bytes;
      const Raster c = DecodeJpeg(progressive.data(), progressive.size(), 24);
      EXPECT_EQ(PackedRgb(a), PackedRgb(c));
    }
  }
}

// What the search must give, worked out here by trying every quality with cjpeg: the highest quality not
// above the one asked for with a file that fits, where that quality's files are the one asked for, then with
// -optimize, then with -progressive too; below it, -optimize -progressive.
struct Expected {
  int quality = 0;  // 0: none fits
  Bytes bytes;
  // The size that the refusal must name, 0 until a file has been seen. It is taken over every
  // file, as a lower quality need not give a smaller one.
  std::size_t smallest = 0;
};
// cjpeg's files in the order the search must try them, from the quality asked for down to 1.
struct Tried {
  int quality;
  Bytes file;
};
// The order is what matters to the caller, which takes the first file that fits. Asked for 60, the
// list has 62 files: three for 60 itself, then one for each quality from 59 down to 1.
std::vector<Tried> EveryQualitysFiles(const Raster& picture, int asked) {
  std::vector<Tried> tried;
  for (int quality = asked; quality >= 1; --quality) {
    const std::string q = "-baseline -quality " + std::to_string(quality);
    if (quality == asked) {
      tried.push_back({quality, CjpegFile(picture, q)});
      tried.push_back({quality, CjpegFile(picture, q + " -optimize")});
    }
    tried.push_back({quality, CjpegFile(picture, q + " -optimize -progressive")});
  }
  return tried;
}
// The first file within the limit wins, so if both the plain and the optimised file of the quality
// asked for fit, the plain one is expected although the other may be smaller. The loop goes on
// after a match because `smallest` needs every file.
Expected ByTryingEveryQuality(const std::vector<Tried>& tried, std::size_t limit) {
  Expected expected;
  for (const Tried& one : tried) {
    if (one.file.size() <= limit && expected.quality == 0) {
      expected.quality = one.quality;
      expected.bytes = one.file;
    }
    if (expected.smallest == 0 || one.file.size() < expected.smallest) expected.smallest = one.file.size();
  }
  return expected;
}

TEST(PictureFileTest, SizeLimitGivesTheHighestQualityThatFits) {
  const Raster picture = TestPicture(120, 160);
  // The limits are measured from cjpeg's files and not written as constants, so they lie exactly
  // on a boundary whatever sizes the installed cjpeg gives.
  const std::size_t at90 = CjpegFile(picture, "-quality 90").size();
  const std::size_t at90Optimized = CjpegFile(picture, "-quality 90 -optimize").size();
  const std::size_t at40 = CjpegFile(picture, "-quality 40 -optimize -progressive").size();
  const std::size_t at1 = CjpegFile(picture, "-baseline -quality 1 -optimize -progressive").size();
  // A list for quality 90 takes 92 runs of cjpeg, so the six rows that ask for 90 share one.
  std::map<int, std::vector<Tried>> tried;  // by the quality asked for
  struct Row {
    const char* what;
    int asked;
    std::size_t limit;
  };
  // The names only describe the rows; what is checked comes from ByTryingEveryQuality. The pair
  // at40 and at40 - 1 shows that the limit is inclusive: the first admits that file of quality 40,
  // the second shuts it out.
  for (const Row row : {Row{"quality 90 fits", 90, at90}, Row{"90 fits once optimised", 90, at90Optimized},
                        Row{"in the middle", 90, at40}, Row{"a byte below that", 90, at40 - 1},
                        Row{"asked for 60", 60, at40 + 200}, Row{"only quality 1 fits", 90, at1},
                        Row{"below quality 1", 90, at1 - 1}, Row{"far below", 75, 200}}) {
    SCOPED_TRACE(row.what);
    PictureFile file = Jpeg(row.asked);
    file.maxBytes = row.limit;
    if (!tried.contains(row.asked)) tried[row.asked] = EveryQualitysFiles(picture, row.asked);
    const Expected expected = ByTryingEveryQuality(tried[row.asked], row.limit);
    if (expected.quality == 0) {
      // Caught by hand and not with EXPECT_THROW, because both the message and the cause are read.
      // ADD_FAILURE only records, so the remaining rows still run.
      try {
        EncodePictureFile(picture, file, {});
        ADD_FAILURE() << "no quality fits, yet the encode succeeded";
      } catch (const Error& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "The picture does not fit in " + std::to_string(row.limit) + " bytes, even at quality 1");
        // The smallest file need not be the last one tried, so the encoder has to keep the minimum
        // over its whole search.
        EXPECT_EQ(failure.Cause(), "its smallest file is " + std::to_string(expected.smallest) + " bytes");
      }
      continue;
    }
    const EncodedPicture made = EncodePictureFile(picture, file, {});
    EXPECT_EQ(made.quality, expected.quality);
    EXPECT_EQ(made.bytes, expected.bytes);
    EXPECT_LE(made.bytes.size(), row.limit);
  }
}

TEST(PictureFileTest, SizeLimitThatTheFileAskedForMeetsChangesNothing) {
  const Raster picture = TestPicture();
  PictureFile file = Jpeg(80, false, true);
  const Bytes unlimited = EncodePictureFile(picture, file, {}).bytes;
  // The limit is the exact size of the file asked for. A search that refused an equal size, or
  // lowered the quality before trying that file, would fail here.
  file.maxBytes = unlimited.size();
  EXPECT_EQ(EncodePictureFile(picture, file, {}).bytes, unlimited);
}

TEST(PictureFileTest, PngHoldsTheRastersVeryPixels) {
  Raster indexed(23, 11, PixelFormat::Indexed8);
  std::vector<Rgb> palette;
  // Red alone makes all 256 entries differ, so a pixel that took the wrong entry shows in the
  // comparison.
  for (int i = 0; i < 256; ++i)
    palette.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)});
  indexed.SetPalette(palette);
  // Each of the 253 pixels gets an index of its own, from 0 to 252: the last, at x = 22 and y =
  // 10, has 22 * 11 + 10 = 252, so the cast loses nothing.
  for (int y = 0; y < indexed.Height(); ++y)
    for (int x = 0; x < indexed.Width(); ++x)
      indexed.MutableScanLine(y)[x] = static_cast<uint8_t>(x * 11 + y);
  for (const Raster& picture : {TestPicture(), TestPicture(1, 1), TestPicture(240, 320), indexed}) {
    PictureFile file;
    file.format = PictureFormat::Png;
    const EncodedPicture png = EncodePictureFile(picture, file, {});
    // PNG is lossless and has no quality, which is reported as 0.
    EXPECT_EQ(png.quality, 0);
    const test_support::RgbImage decoded = test_support::LibspngReference(png.bytes, 1);
    ASSERT_EQ(decoded.width, picture.Width());
    ASSERT_EQ(decoded.height, picture.Height());
    Bytes expected;
    for (int y = 0; y < picture.Height(); ++y)
      for (int x = 0; x < picture.Width(); ++x) {
        // PixelColour gives a colour for the indexed raster as well, where PackedRgb would read
        // three bytes for each one-byte pixel.
        const Rgb colour = picture.PixelColour(x, y);
        expected.insert(expected.end(), {colour.red, colour.green, colour.blue});
      }
    EXPECT_EQ(decoded.pixels, expected);
  }
}

TEST(PictureFileTest, WebpIsCwebpsFileAtEachQuality) {
  const Raster picture = TestPicture();
  for (const int quality : {1, 25, 50, 75, 90, 100}) {
    SCOPED_TRACE(quality);
    PictureFile file;
    file.format = PictureFormat::Webp;
    file.quality = quality;
    const EncodedPicture webp = EncodePictureFile(picture, file, {});
    EXPECT_EQ(webp.quality, quality);
    const Bytes cwebp = CwebpFile(picture, quality);
    // Pixels come before bytes so that a failure tells more: if only the bytes differ, the picture
    // is right and just its coding is not.
    EXPECT_EQ(test_support::LibwebpReference(webp.bytes, 1).pixels,
              test_support::LibwebpReference(cwebp, 1).pixels);
    EXPECT_EQ(webp.bytes, cwebp);
  }
}

TEST(PictureFileTest, WebpSizeLimitGivesTheHighestQualityThatFits) {
  const Raster picture = TestPicture(120, 160);
  // One more than the qualities, so that the index is the quality itself; entry 0 is not used.
  std::vector<std::size_t> sizes(101);
  for (int quality = 1; quality <= 100; ++quality) sizes[quality] = CwebpFile(picture, quality).size();
  for (const std::size_t limit : {sizes[90], sizes[45], sizes[1], sizes[1] - 1}) {
    SCOPED_TRACE(limit);
    int expected = 0;
    // Starts at 90 because the file below leaves its quality at the default. Going down and
    // stopping at the first fit gives the highest quality even where sizes do not fall steadily.
    for (int quality = 90; quality >= 1 && expected == 0; --quality)
      if (sizes[quality] <= limit) expected = quality;
    PictureFile file;
    file.format = PictureFormat::Webp;
    file.maxBytes = limit;
    if (expected == 0) {
      EXPECT_THROW(EncodePictureFile(picture, file, {}), Error);
      continue;
    }
    const EncodedPicture made = EncodePictureFile(picture, file, {});
    EXPECT_EQ(made.quality, expected);
    // The size is enough here, as the test before holds the bytes at given qualities to cwebp's.
    EXPECT_EQ(made.bytes.size(), sizes[expected]);
  }
}

TEST(PictureFileTest, ExtensionsAndFormatsOfNames) {
  // STREQ compares the text, where EQ would compare pointers. The extension comes without a dot,
  // so whoever builds a name has to add it.
  EXPECT_STREQ(PictureExtension(PictureFormat::Jpeg), "jpg");
  EXPECT_STREQ(PictureExtension(PictureFormat::Png), "png");
  EXPECT_STREQ(PictureExtension(PictureFormat::Webp), "webp");
  struct Row {
    const char* name;
    PictureFormat format;
  };
  // Case does not matter, and only the last extension of the last path component counts:
  // "dir.png/a" has none and "a.png.jpeg" is a JPEG. A name without an extension gives JPEG.
  for (const Row row : {Row{"a.png", PictureFormat::Png}, Row{"a.PNG", PictureFormat::Png},
                        Row{"dir.png/a", PictureFormat::Jpeg}, Row{"a.WebP", PictureFormat::Webp},
                        Row{"a.jpg", PictureFormat::Jpeg}, Row{"a", PictureFormat::Jpeg},
                        Row{"a.png.jpeg", PictureFormat::Jpeg}})
    EXPECT_EQ(PictureFormatOfName(row.name), row.format) << row.name;
}

}  // namespace
}  // namespace fenmora
