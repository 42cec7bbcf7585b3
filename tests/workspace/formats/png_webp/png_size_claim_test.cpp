// The sniffer's PNG and WebP rows, and the size claim a PNG's image data must back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/png_webp_fixtures.h"
#include "workspace/formats/photo_format.h"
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
