#include "ui/raster_image.h"

#include <QColor>
#include <QList>

namespace fenmora::ui {

QImage RasterImage(const Raster& raster) {
  if (raster.IsEmpty()) return {};
  const auto bytesPerLine = static_cast<qsizetype>(raster.BytesPerLine());
  if (raster.Format() == PixelFormat::Rgb24)
    return QImage(raster.ScanLine(0), raster.Width(), raster.Height(), bytesPerLine, QImage::Format_RGB888);
  QImage image(raster.ScanLine(0), raster.Width(), raster.Height(), bytesPerLine, QImage::Format_Indexed8);
  QList<QRgb> colours;
  colours.reserve(256);
  for (const Rgb& c : raster.Palette()) colours.push_back(qRgb(c.red, c.green, c.blue));
  // Indices past the palette's end must still name a colour, or Qt would read past the table.
  while (colours.size() < 256) colours.push_back(qRgb(0, 0, 0));
  image.setColorTable(colours);
  return image;
}

}  // namespace fenmora::ui
