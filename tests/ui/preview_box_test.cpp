// The produced picture's preview: a picture that fits the 305 x 257 box shows at its own size, a larger one
// whole, scaled down, with its real size written on it; Save always writes the picture at full size.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QSettings>
#include <algorithm>
#include <filesystem>

#include "tests/ui/ui_test_support.h"
#include "ui/raster_image.h"
#include "ui/screen_field.h"
#include "workspace/formats/jpeg/jpeg_decoder.h"

namespace fenmora::test_support {
namespace {

// Typed sizes are remembered in the user's settings (the test run's own folder).
class PreviewBoxTest : public FreshSettingsTest {};

TEST_F(PreviewBoxTest, APictureThatFitsShowsAsItIsALargerOneWholeAndScaledDown) {
  struct Row {
    int photoWidth, photoHeight;
    QString screen;
    QSize picture;  // the produced picture's own size
    QSize shown;    // as the preview shows it
  };
  const std::vector<Row> rows = {
      {640, 480, "Siemens", {100, 75}, {100, 75}},
      {610, 514, "305x257", {305, 257}, {305, 257}},      // just fits: its own size
      {612, 516, "306x258", {306, 258}, {296, 250}},      // one pixel more: scaled inside the frame
      {900, 600, "1179x2556", {1179, 786}, {298, 198}},   // wide
      {600, 900, "1179x2556", {1179, 1769}, {166, 250}},  // tall
      {300, 900, "300x8192", {300, 900}, {83, 250}},      // taller than the box only
  };
  const Raster field = ui::ScreenField();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.screen.toStdString() + " from " + std::to_string(row.photoWidth) + "x" +
                 std::to_string(row.photoHeight));
    MainWindowTest t;
    ui::TForm1& f = t.form();
    t.ClickLoad(t.WritePhoto("photo.jpg", row.photoWidth, row.photoHeight));
    f.ComboBox1->setCurrentText(row.screen);
    t.ClickTransform();
    ASSERT_TRUE(t.errors().shown.empty());
    const Raster produced = f.workspace().ProducedRaster();
    ASSERT_EQ(QSize(produced.Width(), produced.Height()), row.picture);
    EXPECT_EQ(f.Image2->ShownRect(), QRect(QPoint(0, 0), row.shown));
    const bool scaled = row.shown != row.picture;
    EXPECT_EQ(
        f.Image2->SizeCaption(),
        scaled ? QString("%1 \u00d7 %2").arg(row.picture.width()).arg(row.picture.height()) : QString());

    // Whole and from the top-left corner: the picture scaled smoothly into the shown rectangle, the field
    // around it. The caption's band lies over the bottom-left corner, darkening what is under it.
    const QImage shot = Shot(f.Image2);
    const QImage expected =
        ui::RasterImage(produced).scaled(row.shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QFontMetrics metrics(f.Image2->font());
    const QRect band(0, row.shown.height() - metrics.height() - 6,
                     metrics.horizontalAdvance(f.Image2->SizeCaption()) + 6, metrics.height() + 6);
    int darkened = 0;
    EXPECT_EQ(FirstDifference(shot, 301, 253,
                              [&](int x, int y) {
                                if (x >= row.shown.width() || y >= row.shown.height())
                                  return field.PixelColour(x + 4, y + 4);
                                const Rgb pixel = ToRgb(expected.pixelColor(x, y));
                                if (!scaled || !band.contains(x, y)) return pixel;
                                // Under the band, a darker pixel or the caption's white.
                                const Rgb seen = PixelAt(shot, x, y);
                                if (seen.red <= pixel.red / 2 + 1 && seen.green <= pixel.green / 2 + 1 &&
                                    seen.blue <= pixel.blue / 2 + 1)
                                  ++darkened;
                                return seen;
                              }),
              "");
    if (scaled) {
      EXPECT_GT(darkened, band.width() * band.height() / 2) << "the caption's band";
    }

    // Save writes the picture at its own size, whatever the preview shows.
    const std::string saved = t.dir().File("saved.jpg");
    t.ClickSave(saved);
    ASSERT_TRUE(t.errors().shown.empty());
    const std::vector<uint8_t> bytes = ReadBytes(saved);
    const JpegHeader header = ReadJpegHeader(bytes.data(), bytes.size());
    EXPECT_EQ(QSize(header.width, header.height), row.picture);
  }
}

}  // namespace
}  // namespace fenmora::test_support
