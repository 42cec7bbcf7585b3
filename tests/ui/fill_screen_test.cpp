// Tools > Fill screen and the choice of the part kept: the item is remembered like Smooth picture, Transform
// with it makes the batch's --fill picture, and a drag or the arrow keys in the preview move the part, the
// picture Save writes being the batch's for the focus the preview's tooltip shows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QSettings>
#include <QtTest/QtTest>
#include <filesystem>
#include <string>
#include <vector>

#include "screens/fill_crop.h"
#include "tests/ui/ui_test_support.h"
#include "workspace/pictures/phone_picture.h"

namespace fenmora {
namespace {

using test_support::MainWindowTest;
using test_support::ReadBytes;

using test_support::UserSettings;

class FillScreen : public test_support::FreshSettingsTest {
 protected:
  // Loads a 1200 x 800 photo, ticks Fill screen (and Smooth picture when asked) and makes the picture for
  // the model, all from the menus.
  std::string Start(MainWindowTest& t, const char* model, bool smooth) {
    ui::TForm1& f = t.form();
    const std::string photo = t.WritePhoto("photo.jpg", 1200, 800);
    t.ClickLoad(photo);
    if (!f.Fillscreen1->isChecked()) t.ChooseMenuItem(f.Tools1, f.Fillscreen1);
    if (f.Smoothpicture1->isChecked() != smooth) t.ChooseMenuItem(f.Tools1, f.Smoothpicture1);
    f.ComboBox1->setCurrentText(model);
    t.ChooseMenuItem(f.Tools1, f.Transformpicturetocurrentphone1);
    return photo;
  }

  // Saves through the Save button and returns the file's bytes.
  std::vector<uint8_t> Saved(MainWindowTest& t) {
    const std::string saved = t.dir().File("saved.jpg");
    t.ClickSave(saved);
    EXPECT_TRUE(t.errors().shown.empty());
    return ReadBytes(saved);
  }

  // The batch's file for the photo, model and focus.
  static std::vector<uint8_t> Batch(const std::string& photo, const char* model, bool smooth,
                                    FillFocus focus) {
    PictureTarget target{LookUpScreen(model), true, smooth};
    target.focus = focus;
    return EncodePhonePicture(ReadPhotoFile(photo), target);
  }

  // The focus the preview's tooltip shows, read back as --focus reads it.
  static FillFocus ShownFocus(ui::TForm1& f) {
    const QString tip = f.Image2->toolTip();
    const qsizetype at = tip.indexOf("--focus ");
    EXPECT_GE(at, 0) << tip.toStdString();
    const QString text = tip.mid(at + 8).section(' ', 0, 0);
    const std::optional<FillFocus> focus = ParseFocus(text.toStdString());
    EXPECT_TRUE(focus.has_value()) << text.toStdString();
    return focus.value_or(FillFocus{-1, -1});
  }

  // A drag in the preview with the left button, from `from` by `by`, in steps as a hand makes them.
  static void Drag(QWidget* box, QPoint from, QPoint by) {
    QTest::mousePress(box, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step) QTest::mouseMove(box, from + by * step / 4);
    QTest::mouseRelease(box, Qt::LeftButton, {}, from + by);
  }
};

TEST_F(FillScreen, IsUnderTheSmoothItemsStartsUncheckedAndIsRemembered) {
  {
    MainWindowTest t;
    QAction* item = t.form().Fillscreen1;
    EXPECT_EQ(item->text(), "&Fill screen");
    const QList<QAction*> items = t.form().Tools1->actions();
    EXPECT_EQ(items.indexOf(item), items.indexOf(t.form().Usestoredthumbnails1) + 1);
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked()) << "the first start";
    t.ChooseMenuItem(t.form().Tools1, item);
    EXPECT_TRUE(item->isChecked());
  }
  {
    MainWindowTest t;
    EXPECT_TRUE(t.form().Fillscreen1->isChecked()) << "as left in the last run";
    t.ChooseMenuItem(t.form().Tools1, t.form().Fillscreen1);
  }
  MainWindowTest t;
  EXPECT_FALSE(t.form().Fillscreen1->isChecked());
}

// Checked, Transform makes the batch's --fill picture, point-sampled or smooth; toggling it remakes the
// produced picture, and the tooltip tells the focus only while the picture fills the screen.
TEST_F(FillScreen, TransformMakesTheBatchsFillPictureAndTogglingRemakesIt) {
  for (const bool smooth : {false, true}) {
    SCOPED_TRACE(smooth ? "smooth" : "point-sampled");
    MainWindowTest t;
    ui::TForm1& f = t.form();
    const std::string photo = Start(t, "Sony Ericsson z1010", smooth);
    EXPECT_EQ(f.workspace().ProducedRaster().Width(), 176);
    EXPECT_EQ(f.workspace().ProducedRaster().Height(), 220);
    EXPECT_EQ(Saved(t), Batch(photo, "Sony Ericsson z1010", smooth, kCentredFocus));
    EXPECT_EQ(ShownFocus(f), kCentredFocus);
    t.ChooseMenuItem(f.Tools1, f.Fillscreen1);
    EXPECT_EQ(f.Image2->toolTip(), "");
    PictureTarget fitted{LookUpScreen("Sony Ericsson z1010"), false, smooth};
    EXPECT_EQ(Saved(t), EncodePhonePicture(ReadPhotoFile(photo), fitted));
    t.ChooseMenuItem(f.Tools1, f.Fillscreen1);
    EXPECT_EQ(Saved(t), Batch(photo, "Sony Ericsson z1010", smooth, kCentredFocus));
  }
}

// A drag moves the picture with the pointer: to the right, the part of the photo goes left, as far as the
// photo's left edge; to the left, as far as its right edge. After each, Save writes the batch's file for the
// focus the tooltip shows.
TEST_F(FillScreen, ADragMovesThePartAndSaveWritesTheBatchsFileForTheShownFocus) {
  for (const bool smooth : {false, true}) {
    SCOPED_TRACE(smooth ? "smooth" : "point-sampled");
    MainWindowTest t;
    ui::TForm1& f = t.form();
    const char* model = "Sony Ericsson z1010";
    const std::string photo = Start(t, model, smooth);
    // The part is 640 x 800 of the 1200 x 800 photo: 560 pixels of room, 640 / 176 photo pixels a pixel of
    // the preview, which shows the 176 x 220 picture at its size.
    const CropRect centred = f.workspace().FillPart();
    ASSERT_EQ(centred, (CropRect{280, 0, 640, 800}));
    Drag(f.Image2, {88, 110}, {22, 5});
    const FillFocus moved = ShownFocus(f);
    EXPECT_EQ(moved, (FillFocus{ShiftedFocus(5000, 560, -22 * 640.0 / 176), 5000})) << "no room down";
    EXPECT_EQ(f.workspace().FillPart().left, 200) << "80 photo pixels left, the picture 22 to the right";
    EXPECT_EQ(Saved(t), Batch(photo, model, smooth, moved));

    Drag(f.Image2, {20, 110}, {250, 0});
    EXPECT_EQ(ShownFocus(f), (FillFocus{0, 5000})) << "as far as it goes";
    EXPECT_EQ(Saved(t), Batch(photo, model, smooth, {0, 5000}));
    EXPECT_EQ(Saved(t), Batch(photo, model, smooth, *ParseFocus("0,50")));

    Drag(f.Image2, {170, 110}, {-300, -40});
    EXPECT_EQ(ShownFocus(f), (FillFocus{10000, 5000}));
    EXPECT_EQ(Saved(t), Batch(photo, model, smooth, {10000, 5000}));
  }
}

// With the preview holding the keyboard an arrow moves the picture one percent of its room, ten with Shift;
// on a photo taller than the screen's shape the part moves down and up instead.
TEST_F(FillScreen, ArrowKeysInThePreviewMoveThePart) {
  MainWindowTest t;
  ui::TForm1& f = t.form();
  const char* model = "Sony Ericsson z1010";
  const std::string photo = Start(t, model, false);
  // A click in the preview gives it the keyboard; the keys go wherever the keyboard is.
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  QTest::mouseClick(f.Image2, Qt::LeftButton, {}, {30, 30});
  ASSERT_EQ(QApplication::focusWidget(), f.Image2);
  EXPECT_EQ(f.workspace().Focus(), kCentredFocus) << "a click moves nothing";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);  // no room down the photo: nothing moves
  QCoreApplication::processEvents();
  EXPECT_EQ(ShownFocus(f), (FillFocus{5200, 5000}));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::ShiftModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(ShownFocus(f), (FillFocus{4200, 5000}));
  EXPECT_EQ(Saved(t), Batch(photo, model, false, {4200, 5000}));

  const std::string tall = t.WritePhoto("tall.jpg", 800, 1200);
  t.ClickLoad(tall);
  t.ClickTransform();
  EXPECT_EQ(ShownFocus(f), kCentredFocus) << "a new photo starts centred";
  QTest::mouseClick(f.Image2, Qt::LeftButton, {}, {30, 30});
  ASSERT_EQ(QApplication::focusWidget(), f.Image2);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);  // no room across
  QCoreApplication::processEvents();
  EXPECT_EQ(ShownFocus(f), (FillFocus{5000, 4900}));
  EXPECT_EQ(Saved(t), Batch(tall, model, false, {5000, 4900}));
}

// Without a fill picture, a drag in the preview changes nothing; a new photo starts centred.
TEST_F(FillScreen, ADragWithoutAFillPictureDoesNothingAndANewPhotoStartsCentred) {
  MainWindowTest t;
  ui::TForm1& f = t.form();
  const std::string photo = t.WritePhoto("photo.jpg", 1200, 800);
  t.ClickLoad(photo);
  f.ComboBox1->setCurrentText("Sony Ericsson z1010");
  t.ClickTransform();
  const std::vector<uint8_t> fitted = Saved(t);
  Drag(f.Image2, {50, 50}, {40, 0});
  EXPECT_EQ(Saved(t), fitted);
  EXPECT_EQ(f.workspace().Focus(), kCentredFocus);

  t.ChooseMenuItem(f.Tools1, f.Fillscreen1);
  Drag(f.Image2, {50, 50}, {40, 0});
  EXPECT_NE(f.workspace().Focus(), kCentredFocus);
  t.ClickLoad(photo);
  EXPECT_EQ(f.workspace().Focus(), kCentredFocus);
  EXPECT_EQ(f.Image2->toolTip(), "");
  t.ClickTransform();
  EXPECT_EQ(ShownFocus(f), kCentredFocus);
}

}  // namespace
}  // namespace fenmora
