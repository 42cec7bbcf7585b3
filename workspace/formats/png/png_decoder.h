#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "workspace/colour/embedded_profile.h"
#include "workspace/formats/jpeg/exif_orientation.h"
#include "workspace/pixels/raster.h"

namespace fenmora {

// The header facts of a PNG photo.
struct PngHeader {
  int32_t width = 0;  // upright: swapped for eXIf orientations 5 to 8
  int32_t height = 0;
  int32_t storedWidth = 0;  // as the file stores the picture
  int32_t storedHeight = 0;
  Orientation orientation = Orientation::Upright;  // from the eXIf chunk's Orientation tag
  bool transparent = false;  // an alpha channel or a tRNS chunk: the decode lays the pixels over white
  bool interlaced = false;   // Adam7
  // The iCCP chunk's profile, for gray pixels when the colour type is gray (then it is kept and not used,
  // as for a gray JPEG), else for RGB pixels. gAMA, cHRM and sRGB chunks change nothing.
  EmbeddedProfile profile;
};

// Reads the chunks up to the image data; no pixel is decoded. Throws Error("Erreur PNG dans le fichier
// <fileName> : <reason>") when its IDAT bytes cannot hold the picture its IHDR claims (IdatCanHold, checked
// first), when libspng refuses the file, or when the ancillary chunks libspng keeps pass its limits.
// Only an eXIf chunk before the image data is looked at.
PngHeader ReadPngHeader(const uint8_t* data, std::size_t size, const std::string& fileName);

// The limits on ancillary chunks that libspng is given: the size of the chunks it checks one by one (an iCCP
// chunk among them), and what it may keep of text, profile and Exif chunks together once inflated (a zTXt
// or iCCP chunk that inflates past it, or text chunks that add up past it, are refused at once, so a file of
// a few kilobytes never costs more). Chunks it does not know are skipped without being kept. A profile that
// inflates past kMaxProfileBytes but within the cache is read and not used.
inline constexpr std::size_t kMaxPngChunkBytes = kMaxProfileBytes;
inline constexpr std::size_t kMaxPngChunkCache = 2 * kMaxProfileBytes;

// Decodes the picture as libspng gives it in 8-bit RGB (16-bit samples to their high 8 bits, palettes looked
// up, gray spread to three channels) or, when transparent, in 8-bit RGBA laid over white (OverWhite); then
// turns it upright. A new 24-bit raster of the upright size. Throws as ReadPngHeader, or
// Error("Mémoire insuffisante") before a raster larger than the memory budget is allocated.
Raster DecodePng(const uint8_t* data, std::size_t size, const std::string& fileName);

// The listed rows (ascending, distinct, below the stored height) of the picture as the file stores it,
// before any eXIf turn, as DecodePng gives their pixels: a raster of `rows.size()` rows. A picture that is
// not interlaced is decoded a row at a time and only the listed rows are kept; an interlaced one is decoded
// whole first. Every row is decoded, so the decode fails where DecodePng fails, with the same error.
Raster DecodePngRows(const uint8_t* data, std::size_t size, const std::string& fileName,
                     const std::vector<int32_t>& rows);

// About how much memory DecodePngRows takes for `rowCount` rows, besides the file's bytes.
std::size_t PngRowsMemory(const PngHeader& header, std::size_t rowCount);

}  // namespace fenmora
