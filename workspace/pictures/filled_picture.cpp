/*
 * Cuts the fill part out of an upright photo and samples it at the screen's size, through one
 * table of source columns and one of source rows, so that each pixel costs two lookups and no
 * arithmetic on scales.
 */
#include "workspace/pictures/filled_picture.h"

#include <cstring>
#include <vector>

#include "workspace/pixels/stretch.h"

namespace fenmora {

Raster PointSampledFill(const Raster& upright, ScreenBox screen, FillFocus focus) {
  const CropRect part = FillCrop(upright.Width(), upright.Height(), screen, focus);
  if (part.width <= 0 || part.height <= 0) return {};
  Raster picture(screen.ScreenWidth, screen.ScreenHeight);
  std::vector<int32_t> columns = NearestIndices(picture.Width(), part.width);
  const std::vector<int32_t> rows = NearestIndices(picture.Height(), part.height);
  // The indices count from the part's own edge: with part.left at 300, index 0 becomes photo
  // column 300. Rows get part.top in the loop.
  for (int32_t& column : columns) column += part.left;
  const bool rgb = upright.Format() == PixelFormat::Rgb24;
  for (int32_t y = 0; y < picture.Height(); ++y) {
    const int32_t row = part.top + rows[static_cast<std::size_t>(y)];
    const uint8_t* in = upright.ScanLine(row);
    uint8_t* out = picture.MutableScanLine(y);
    for (int32_t x = 0; x < picture.Width(); ++x) {
      const int32_t column = columns[static_cast<std::size_t>(x)];
      // A 24-bit pixel is copied as its three bytes; other formats need PixelColour to give the
      // colour.
      if (rgb) {
        std::memcpy(out + 3 * x, in + 3 * column, 3);
        continue;
      }
      const Rgb colour = upright.PixelColour(column, row);
      out[3 * x] = colour.red;
      out[3 * x + 1] = colour.green;
      out[3 * x + 2] = colour.blue;
    }
  }
  return picture;
}

}  // namespace fenmora
