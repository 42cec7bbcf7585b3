#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "workspace/colour/embedded_profile.h"
#include "workspace/formats/jpeg/exif_orientation.h"
#include "workspace/pixels/raster.h"

namespace fenmora {

// Where an animation's first frame lies on its canvas, as the file stores it.
struct WebpFrame {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The header facts of a WebP photo (the canvas, for an animation).
struct WebpHeader {
  int32_t width = 0;  // upright: swapped for EXIF orientations 5 to 8
  int32_t height = 0;
  int32_t storedWidth = 0;  // as the file stores the picture
  int32_t storedHeight = 0;
  Orientation orientation = Orientation::Upright;  // from the EXIF chunk's Orientation tag
  bool transparent = false;                        // an alpha channel: the decode lays the pixels over white
  bool animated = false;                           // only the first frame is shown
  WebpFrame firstFrame;                            // an animation's: the rest of the canvas is background
  EmbeddedProfile profile;                         // the ICCP chunk's profile, for RGB pixels
};

// Reads the RIFF container, its chunks and the picture's header; no pixel is decoded. Throws Error("Erreur
// WebP dans le fichier <fileName> : <reason>") when libwebp refuses the file; for an animation, also when a
// frame's bitstream is not the size of its box, when the first frame's data cannot hold its picture (what
// the bytes prove comes before what memory allows, so the words never depend on the machine), and when the
// canvas is far larger than its frames (see kMostBackgroundPerFramePixel).
WebpHeader ReadWebpHeader(const uint8_t* data, std::size_t size, const std::string& fileName);

// The canvas of an animation is background wherever no frame covers it, and the file spends no byte on it:
// a 29 KB file of four 320 x 200 frames claimed a canvas of 16383 x 16383. Past the area a canvas may have
// whatever its frames, its frames together must cover at least one pixel in this many, or the file is
// refused before any pixel is decoded. Overlapping frames count once, and a frame counts only when its data
// can hold its picture (a bitstream header may claim 16383 x 16383 over no data).
inline constexpr int64_t kCanvasAreaAlwaysAllowed = int64_t{4096} * 4096;
inline constexpr int64_t kMostBackgroundPerFramePixel = 64;

// Decodes the picture (an animation's first frame, on its canvas) as libwebp gives it in 8-bit RGB or, when
// transparent, in 8-bit RGBA laid over white (OverWhite); then turns it upright. A new 24-bit raster of the
// upright size. Throws as ReadWebpHeader, or Error("Mémoire insuffisante") before libwebp or we allocate
// more than the memory budget.
Raster DecodeWebp(const uint8_t* data, std::size_t size, const std::string& fileName);

// The listed rows (ascending, distinct, below the stored height) of the picture as the file stores it, before
// any EXIF turn, as DecodeWebp gives their pixels, each kept from stored column `left` for `width` columns
// (inside the stored width): a raster of width x `rows.size()`. An animation's canvas rows are made only
// there; a still picture is decoded whole by libwebp first. Fails where DecodeWebp fails, with the same
// error.
Raster DecodeWebpRows(const uint8_t* data, std::size_t size, const std::string& fileName,
                      const std::vector<int32_t>& rows, int32_t left, int32_t width);

// About how much memory DecodeWebpRows takes for `rowCount` rows of `width` pixels, besides the file's bytes.
std::size_t WebpRowsMemory(const WebpHeader& header, std::size_t rowCount, int32_t width);

}  // namespace fenmora
