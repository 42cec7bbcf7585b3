#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// HEIF files for the tests, the fuzzer's seeds and the benchmark, made with libheif's own encoder (x265 for
// HEVC, aom for AV1), and the reference they are held to: libheif's own decode of a file.
namespace fenmora::test_support {

using Bytes = std::vector<uint8_t>;

enum class HeifCodec { Hevc, Av1 };

// A thumbnail stored with a fixture's photo: the photo's colours at its own size (each pixel the photo's
// pixel at the same relative place, before any rotation), encoded with the photo's rotation and mirror and,
// when `iccProfile` is not empty, its own profile.
struct HeifThumbnailFixture {
  int width = 16;  // as stored, before the rotation
  int height = 12;
  Bytes iccProfile;
};

struct HeifFixture {
  int width = 64;
  int height = 48;
  HeifCodec codec = HeifCodec::Hevc;
  int bitDepth = 8;     // 8 or 10
  bool alpha = false;   // an alpha plane, saved as the file's auxiliary alpha image
  int orientation = 1;  // 1 to 8 as Exif numbers them; libheif writes irot and imir boxes for it
  Bytes iccProfile;     // written as the file's colr box when not empty
  int quality = 90;
  // When not 0, the photo shows the colours of a paintedWidth x paintedHeight photo point-sampled to its own
  // size, as a thumbnail of that photo does: a file whose primary image is another file's thumbnail.
  int paintedWidth = 0;
  int paintedHeight = 0;
  std::vector<HeifThumbnailFixture> thumbnails;  // assigned to the photo as its thumbnails (thmb)
  Bytes exif;  // a TIFF block added as the photo's Exif item by libheif when not empty
};

// The colour the fixtures paint at (x, y) of the picture as stored, before any rotation: smooth gradients
// with distinct rows and columns.
void HeifFixtureColour(int x, int y, uint8_t rgb[3]);

// Encodes a fixture with libheif (not with the code under test).
Bytes MakeHeif(const HeifFixture& fixture);

// Encodes the given packed RGB rows as a HEVC HEIF file at `quality`.
Bytes EncodeHeifRgb(int width, int height, const Bytes& rgb, int quality);

// The bytes of a small ICC profile (a display-class RGB profile header, no tags). libheif stores a profile as
// bytes and gives them back as they are; what they mean is the colour transform's business.
Bytes IccProfileBytes();

// libheif's own decode of the file's primary image with its default options to 8-bit interleaved RGB, on
// the calling thread (no tile threads): packed rows. Throws std::runtime_error with libheif's message.
struct RgbPicture {
  int width = 0;
  int height = 0;
  Bytes pixels;
};
RgbPicture LibheifDecode(const Bytes& file);

// One coded HEVC picture of a single-image HEIF file made by libheif: its decoder configuration (the whole
// hvcC box) and its data (the mdat's payload).
struct HevcTile {
  Bytes hvcC;
  Bytes data;
  int width = 0;
  int height = 0;
};
HevcTile TileOf(const Bytes& singleImageHeif, int width, int height);

// The parts of a grid image's file, as iPhones write their photos: tiles of one size laid out in rows and
// columns on a canvas that may be smaller than they cover. Each field can be set to something hostile.
struct HeifGrid {
  int rows = 1;
  int columns = 1;
  uint32_t width = 0;  // the canvas, in the grid descriptor and the grid item's ispe
  uint32_t height = 0;
  uint32_t descriptorWidth =
      0;  // when not 0, the grid descriptor's canvas instead (the ispe keeps the above)
  uint32_t descriptorHeight = 0;
  std::vector<HevcTile> tiles;
  std::vector<uint16_t> references;  // the grid's dimg references; empty: every tile in order (items 1..n)
  std::string tileType = "hvc1";     // the tiles' item type
  std::string majorBrand = "heic";
  // When its width is not 0, a thumbnail of the grid (item n + 2, referenced by thmb): one coded picture.
  HevcTile thumbnail;
  bool descriptorInIdat = false;  // the grid descriptor in the meta box's idat, as iPhones store it
};
// The grid item is item n + 1, after the n tiles.
Bytes AssembleHeifGrid(const HeifGrid& grid);

// A grid file of `columns` x `rows` tiles of `tileSide` pixels showing `rgb` (packed rows, width x height,
// which the tiles cover, right and bottom tiles padded by repeating the last column and row).
// With thumbnailWidth x thumbnailHeight (not 0), the grid's thumbnail too: the picture point-sampled to that
// size, as one coded picture.
Bytes MakeHeifGrid(int width, int height, const Bytes& rgb, int tileSide, int quality, int thumbnailWidth = 0,
                   int thumbnailHeight = 0);

// One coded image item of a file that AssembleHeifImages writes, with the properties it declares.
struct HeifImageItem {
  std::string type = "hvc1";  // "hvc1" or "av01"
  Bytes config;               // the whole hvcC or av1C box
  Bytes data;
  bool hasIspe = true;  // every image must declare its size in an ispe box; a damaged file may not
  uint32_t width = 0;   // the ispe's size
  uint32_t height = 0;
  uint32_t clapWidth = 0;  // when not 0, a clap box crops the image to this size about its centre
  uint32_t clapHeight = 0;
};

// The coded image of a single-image file libheif made (HEVC or AV1, not a grid), with its ispe size.
HeifImageItem CodedImageOf(const Bytes& singleImageFile);

// A file of these items, each an image of its own: item 1 is the primary, the others are further images.
Bytes AssembleHeifImages(const std::vector<HeifImageItem>& items, const std::string& majorBrand = "heic");

// The offset of the first top-level box of `type`, and of the first occurrence of a box `type` anywhere
// (searched as bytes); kNoBox when there is none.
inline constexpr std::size_t kNoBox = static_cast<std::size_t>(-1);
std::size_t TopLevelBox(const Bytes& file, const char type[4]);
std::size_t AnyBox(const Bytes& file, const char type[4]);

// The box at `offset` with its 32-bit size field set to `size`; nothing else changes.
Bytes WithBoxSize(Bytes file, std::size_t offset, uint32_t size);

}  // namespace fenmora::test_support
