#pragma once

#include <cstddef>
#include <cstdint>

namespace fenmora {

// How a photo's stored raster must be turned to stand upright, named after the Exif Orientation tag's values
// 1 to 8.
enum class Orientation : uint8_t {
  Upright = 1,
  MirroredLeftRight = 2,
  Turned180 = 3,
  MirroredTopBottom = 4,
  Transposed = 5,         // mirrored along the main diagonal
  StoredTurnedLeft = 6,   // stored turned 90° anticlockwise: shown turned 90° clockwise
  Transversed = 7,        // mirrored along the other diagonal
  StoredTurnedRight = 8,  // stored turned 90° clockwise: shown turned 90° anticlockwise
};

// The orientation a tag value names; any other value means upright.
inline Orientation OrientationFromTag(uint32_t value) {
  return value >= 1 && value <= 8 ? static_cast<Orientation>(value) : Orientation::Upright;
}

// Whether the upright picture's width is the stored height (tags 5 to 8).
inline bool SwapsSides(Orientation orientation) {
  return orientation >= Orientation::Transposed;
}

// Whether each stored row is reversed left to right, for the orientations that keep rows as rows.
inline bool MirrorsRows(Orientation orientation) {
  return orientation == Orientation::MirroredLeftRight || orientation == Orientation::Turned180;
}

// Whether stored rows land from the bottom up, for the orientations that keep rows as rows.
inline bool UpsideDown(Orientation orientation) {
  return orientation == Orientation::Turned180 || orientation == Orientation::MirroredTopBottom;
}

// For the orientations that swap sides: whether stored row y becomes upright column y (else the column
// counted from the right), and whether stored column x becomes upright row x (else the row counted from the
// bottom).
inline bool StoredRowsRunLeftToRight(Orientation orientation) {
  return orientation == Orientation::Transposed || orientation == Orientation::StoredTurnedRight;
}
inline bool StoredColumnsRunTopToBottom(Orientation orientation) {
  return orientation == Orientation::Transposed || orientation == Orientation::StoredTurnedLeft;
}

// Where pixel (x, y) of the upright picture lies in the stored raster of `storedWidth` x `storedHeight`.
struct StoredPoint {
  int32_t x = 0;
  int32_t y = 0;
};
inline StoredPoint StoredPointOf(Orientation orientation, int32_t x, int32_t y, int32_t storedWidth,
                                 int32_t storedHeight) {
  const int32_t right = storedWidth - 1, bottom = storedHeight - 1;
  switch (orientation) {
    case Orientation::MirroredLeftRight:
      return {right - x, y};
    case Orientation::Turned180:
      return {right - x, bottom - y};
    case Orientation::MirroredTopBottom:
      return {x, bottom - y};
    case Orientation::Transposed:
      return {y, x};
    case Orientation::StoredTurnedLeft:
      return {y, bottom - x};
    case Orientation::Transversed:
      return {right - y, bottom - x};
    case Orientation::StoredTurnedRight:
      return {right - y, x};
    case Orientation::Upright:
      break;
  }
  return {x, y};
}

// A TIFF block inside a photo's bytes; null when there is none.
struct ExifBlock {
  const uint8_t* data = nullptr;
  std::size_t size = 0;
};

// The TIFF block of the first APP1 segment that starts with "Exif\0\0" in the JPEG bytes, before the first
// scan; none when the segments up to there are damaged.
ExifBlock FindJpegExif(const uint8_t* data, std::size_t size);

// Reads the Orientation tag (0x0112) from IFD0 of the first APP1 segment that starts with "Exif\0\0" in the
// JPEG bytes. Anything missing, out of range or damaged gives Upright: a photo's metadata never stops it
// loading.
Orientation ReadExifOrientation(const uint8_t* data, std::size_t size);

// The same tag from a bare TIFF block ("II*\0" or "MM\0*" first), as PNG's eXIf chunk and WebP's EXIF chunk
// hold it; the same damage gives Upright.
Orientation ReadTiffOrientation(const uint8_t* data, std::size_t size);

}  // namespace fenmora
