// The sniffer's PNG and WebP rows, and the size claim a PNG's image data must back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/error_text.h"
#include "tests/support/png_webp_fixtures.h"
#include "workspace/formats/photo_format.h"
#include "workspace/formats/png/png_decoder.h"
#include "workspace/formats/png/png_size_claim.h"

namespace fenmora {
namespace {

using test_support::Bytes;

TEST(SniffPngAndWebp, DecidesFromTheFirstBytes) {
  const Bytes png = test_support::MakePng({});
  const Bytes webp = test_support::MakeWebp({});
  Bytes riffOfAnotherKind = webp;
  std::copy_n("WAVE", 4, riffOfAnotherKind.begin() + 8);
  Bytes otherFirstChunk = png;
  std::copy_n("gAMA", 4, otherFirstChunk.begin() + 12);
  const struct {
    const char* description;
    Bytes bytes;
    PhotoFormat format;
  } rows[] = {
      {"a PNG", png, PhotoFormat::Png},
      {"a PNG's signature and IHDR chunk alone", Bytes(png.begin(), png.begin() + 16), PhotoFormat::Png},
      {"a PNG's signature alone", Bytes(png.begin(), png.begin() + 8), PhotoFormat::Unknown},
      {"a PNG signature with another chunk first", otherFirstChunk, PhotoFormat::Unknown},
      {"a WebP", webp, PhotoFormat::Webp},
      {"a WebP's first 12 bytes", Bytes(webp.begin(), webp.begin() + 12), PhotoFormat::Webp},
      {"a RIFF file of another kind (a WAVE sound)", riffOfAnotherKind, PhotoFormat::Unknown},
      {"RIFF cut before its kind", Bytes(webp.begin(), webp.begin() + 11), PhotoFormat::Unknown},
  };
  for (const auto& row : rows)
    EXPECT_EQ(SniffPhotoFormat(row.bytes.data(), row.bytes.size()), row.format) << row.description;
}

TEST(PngSizeClaim, CountsEveryRowOfEveryPassWithItsFilterByte) {
  const struct {
    const char* description;
    uint32_t width, height;
    unsigned channels, depth;
    bool interlaced;
    std::uint64_t bytes;
  } rows[] = {
      {"RGB 8", 10, 4, 3, 8, false, 4 * 31},
      {"gray 1: 10 pixels take 2 bytes", 10, 4, 1, 1, false, 4 * 3},
      {"RGBA 16", 3, 2, 4, 16, false, 2 * 25},
      {"1 x 1 interlaced: only the first pass has the pixel", 1, 1, 3, 8, true, 4},
      // Passes of 8 x 8: 1x1, 1x1, 2x1, 2x2, 4x2, 4x4, 8x4 pixels; gray 8, a filter byte a row.
      {"8 x 8 interlaced", 8, 8, 1, 8, true, 2 + 2 + 3 + 2 * 3 + 2 * 5 + 4 * 5 + 4 * 9},
      {"the largest sides saturate", 0xFFFFFFFFu, 0xFFFFFFFFu, 4, 16, false, ~std::uint64_t{0}},
      {"the largest sides interlaced saturate", 0xFFFFFFFFu, 0xFFFFFFFFu, 4, 16, true, ~std::uint64_t{0}},
  };
  for (const auto& row : rows)
    EXPECT_EQ(InflatedBytes(row.width, row.height, row.channels, row.depth, row.interlaced), row.bytes)
        << row.description;
}

// The same count made another way: each pixel's pass from Adam7's 8 x 8 pattern, each pass's rows and their
// widths counted pixel by pixel. Sides up to 19 meet every pass's start and step in both directions, and
// widths that leave a pass a part of a byte at every depth.
std::uint64_t Adam7BytesByPattern(uint32_t width, uint32_t height, unsigned bitsPerPixel) {
  constexpr int kPass[8][8] = {{1, 6, 4, 6, 2, 6, 4, 6}, {7, 7, 7, 7, 7, 7, 7, 7}, {5, 6, 5, 6, 5, 6, 5, 6},
                               {7, 7, 7, 7, 7, 7, 7, 7}, {3, 6, 4, 6, 3, 6, 4, 6}, {7, 7, 7, 7, 7, 7, 7, 7},
                               {5, 6, 5, 6, 5, 6, 5, 6}, {7, 7, 7, 7, 7, 7, 7, 7}};
  std::uint64_t total = 0;
  for (int pass = 1; pass <= 7; ++pass) {
    for (uint32_t y = 0; y < height; ++y) {
      std::uint64_t pixels = 0;
      for (uint32_t x = 0; x < width; ++x) pixels += kPass[y % 8][x % 8] == pass;
      if (pixels) total += 1 + (pixels * bitsPerPixel + 7) / 8;
    }
  }
  return total;
}

TEST(PngSizeClaim, CountsEachAdam7PassWithItsOwnStepsAndTheFilesBitDepth) {
  const struct {
    unsigned channels, depth;
  } kinds[] = {{1, 1}, {1, 2}, {1, 4}, {1, 8}, {2, 8}, {3, 16}, {4, 16}};
  for (const auto& kind : kinds) {
    for (uint32_t width = 1; width <= 19; ++width) {
      for (uint32_t height = 1; height <= 19; ++height) {
        ASSERT_EQ(InflatedBytes(width, height, kind.channels, kind.depth, true),
                  Adam7BytesByPattern(width, height, kind.channels * kind.depth))
            << width << " x " << height << ", " << kind.channels << " channels of " << kind.depth << " bits";
      }
    }
  }
}

// A PNG of an IHDR chunk and the given image data, nothing else.
Bytes PngOf(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType, const Bytes& idat) {
  Bytes ihdr;
  for (const uint32_t side : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(static_cast<uint8_t>(side >> shift));
  ihdr.insert(ihdr.end(), {depth, colourType, 0, 0, 0});
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const Bytes& chunk : {test_support::PngChunk("IHDR", ihdr), test_support::PngChunk("IDAT", idat),
                             test_support::PngChunk("IEND", {})})
    file.insert(file.end(), chunk.begin(), chunk.end());
  return file;
}

// The claim is the file's own: a gray picture of 1, 2 or 4 bits a pixel whose rows are 1023 bytes inflates
// to 16 MiB, which about 16 KB of deflate hold. Counted at 8 bits a pixel it would be refused.
TEST(PngSizeClaim, CountsTheFilesBitDepthSoASmallDepthsLargePictureReads) {
  const Bytes black = test_support::ZlibBomb(0, 16);
  for (const uint8_t depth : {1, 2, 4}) {
    const uint32_t width = 1023 * 8 / depth, height = 16 * 1024;
    const Bytes file = PngOf(width, height, depth, 0, black);
    const std::string error =
        test_support::ErrorOf([&] { ReadPngHeader(file.data(), file.size(), "a.png"); });
    EXPECT_EQ(error, "") << width << " x " << height << " at " << int{depth} << " bits, " << black.size()
                         << " bytes of data";
  }
}

TEST(PngSizeClaim, SumsTheImageDataChunksAndHoldsThemToDeflatesLargestRatio) {
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const Bytes& chunk :
       {test_support::PngChunk("IHDR", Bytes(13)), test_support::PngChunk("IDAT", Bytes(100)),
        test_support::PngChunk("tEXt", Bytes(50)), test_support::PngChunk("IDAT", Bytes(20)),
        test_support::PngChunk("IEND", {}), test_support::PngChunk("IDAT", Bytes(999))})
    file.insert(file.end(), chunk.begin(), chunk.end());
  EXPECT_EQ(IdatBytes(file.data(), file.size()), 120u) << "nothing after IEND";
  // Cut inside the second IDAT chunk's data: what is there counts.
  EXPECT_EQ(IdatBytes(file.data(), 8 + 25 + 112 + 62 + 8 + 5), 105u);
  EXPECT_TRUE(IdatCanHold(120, 120 * 1032));
  EXPECT_FALSE(IdatCanHold(120, 120 * 1032 + 1));
  EXPECT_TRUE(IdatCanHold(0, 0));
}

// The best deflate can do, zlib's level 9 on a run of one byte, stays under the bound, for pictures of many
// sizes: no valid file is refused.
TEST(PngSizeClaim, ZlibsBestCompressionOfAUniformPictureIsBacked) {
  for (const uint32_t side : {1u, 7u, 64u, 1000u, 3000u}) {
    const std::uint64_t inflated = InflatedBytes(side, side, 1, 8, false);
    const Bytes zeros(inflated, 0);
    EXPECT_TRUE(IdatCanHold(test_support::Deflated(zeros).size(), inflated)) << side;
  }
}

}  // namespace
}  // namespace fenmora
