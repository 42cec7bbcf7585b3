#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "workspace/formats/photo_format.h"
#include "workspace/pixels/raster.h"

namespace fenmora {

enum class PictureFormat { Jpeg, Png, Webp };

// How a picture's file is written: one request for the window's Save and the terminal's batch, so that the
// same choices give the same file. The defaults give the program's own file, a baseline quality-90 JPEG
// without metadata.
struct PictureFile {
  PictureFormat format = PictureFormat::Jpeg;
  int quality = 90;  // 1 to 100: JPEG's and WebP's; a PNG is lossless
  // When not 0: the highest quality not above `quality` whose file is at most this many bytes (JPEG, WebP).
  std::size_t maxBytes = 0;
  bool optimize = false;      // JPEG: Huffman tables made for the picture, the same pixels in fewer bytes
  bool progressive = false;   // JPEG: progressive scans
  bool keepMetadata = false;  // the photo's date taken, camera, artist and copyright (KeptExif)
  friend bool operator==(const PictureFile&, const PictureFile&) = default;
};

// The file name extension a format's pictures take, without its dot: "jpg", "png", "webp".
const char* PictureExtension(PictureFormat format);
// The format a file name's extension names, in any case (.png, .webp; anything else is JPEG).
PictureFormat PictureFormatOfName(const std::string& fileName);

struct EncodedPicture {
  std::vector<uint8_t> bytes;
  int quality = 0;  // the quality the file was written at; 0 for a PNG
};

// The picture's file as `file` asks, with `exif` (a TIFF block from KeptExif, or empty) in it. Empty bytes
// for a raster with a side of 0. Throws Error when the encoder fails, and when no quality fits `maxBytes`
// (messages::kPictureDoesNotFit, the smallest size made as its cause).
//
// With `maxBytes` the qualities are tried from `quality` down, each file whole, and the first that fits is
// kept: since a file's size is not strictly monotone in its quality, only a descent that tries every quality
// above the one it keeps can promise that no higher one fits. At `quality` itself the file asked for comes
// first, then with optimised Huffman tables, then progressive as well (for JPEG), so that quality is only
// lowered once those fail; the lower qualities are tried with both. The same raster and choices always give
// the same file.
EncodedPicture EncodePictureFile(const Raster& picture, const PictureFile& file,
                                 const std::vector<uint8_t>& exif);

// The TIFF block that `file` keeps of the photo's Exif (KeptExif), read from the photo's bytes by the reader
// its format names (a JPEG's APP1 segment, PNG's eXIf chunk, WebP's EXIF chunk, HEIF's Exif item); empty
// when `file` keeps no metadata or the photo has none to keep.
std::vector<uint8_t> KeptPhotoExif(const PictureFile& file, const uint8_t* photo, std::size_t size,
                                   PhotoFormat format);

}  // namespace fenmora
