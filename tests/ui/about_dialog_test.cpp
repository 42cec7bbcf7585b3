/*
 * Holds the About dialog to its exact window settings, layout, fonts and picture, then opens it
 * modally and closes it in three ways. The first three tests inspect a dialog that is never shown,
 * so they need no event loop. The last one goes through the main window's menu and then calls
 * ShowModal directly, with the checks queued by WhenModal before each blocking call.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTest>

#include "tests/ui/ui_test_support.h"
#include "ui/Unit2.h"
#include "ui/about_picture.h"
#include "workspace/formats/jpeg/jpeg_decoder.h"

namespace fenmora::test_support {
namespace {

using ui::TForm2;

// Pixels are compared with their alpha, so a transparent pixel counts as a colour of its own.
QSet<QRgb> Colours(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
  return colours;
}

TEST(AboutDialog, WindowIsFixedWithItsOwnIconAndTitle) {
  TForm2 about(24);
  EXPECT_FALSE(about.isVisible()) << "created hidden";
  EXPECT_EQ(about.size(), QSize(326, 164));
  // Equal minimum and maximum sizes are what keep the user from resizing the window.
  EXPECT_EQ(about.minimumSize(), about.maximumSize());
  EXPECT_EQ(about.windowTitle(), "About Fenmora");
  const Qt::WindowFlags flags = about.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
  EXPECT_EQ(about.palette().color(QPalette::Window), about.palette().color(QPalette::Button));
  // QFont gives back the family that was asked for, so this holds even where that font is not
  // installed.
  EXPECT_EQ(about.font().family(), "MS Sans Serif");
  EXPECT_EQ(about.font().pixelSize(), 11);

  const QImage icon = about.windowIcon().pixmap(32, 32).toImage();
  EXPECT_EQ(icon.size(), QSize(32, 32));
  EXPECT_LE(Colours(icon).size(), 16);
  MainWindowTest main;
  EXPECT_NE(icon, main.form().windowIcon().pixmap(32, 32).toImage()) << "not the main window's icon";
}

TEST(AboutDialog, ControlsSitOnTheRaisedPanelWithTheirTexts) {
  TForm2 about(24);
  ASSERT_NE(about.Panel1, nullptr);
  EXPECT_EQ(about.Panel1->geometry(), QRect(8, 8, 313, 121));
  EXPECT_EQ(about.Panel1->frameShape(), QFrame::Panel);
  EXPECT_EQ(about.Panel1->frameShadow(), QFrame::Raised);

  struct Row {
    const char* name;
    QWidget* widget;
    QRect geometry;  // inside the panel
    QString text;
  };
  // Listed in creation order, not by label number. Labels 2 to 5 take their expected text from the
  // widget itself: their wording is left free, and they are held to being filled in, fitting their
  // box and naming the project.
  const std::vector<Row> rows = {
      {"Label1", about.Label1, {96, 16, 213, 16}, "Fenmora"},
      {"Label3", about.Label3, {152, 56, 89, 13}, about.Label3->text()},
      {"Label4", about.Label4, {104, 72, 194, 13}, about.Label4->text()},
      {"Label5", about.Label5, {136, 88, 139, 13}, about.Label5->text()},
      {"Label2", about.Label2, {144, 40, 99, 13}, about.Label2->text()},
      {"Image1", about.Image1, {8, 16, 89, 89}, ""},
  };
  QList<QWidget*> order;
  // Qt keeps children in the order they were added, unless one is raised or lowered. Children that
  // are not widgets are skipped.
  for (QObject* child : about.Panel1->children())
    if (auto* widget = qobject_cast<QWidget*>(child)) order.push_back(widget);
  // Stops the test on a different count, since the loop below indexes `order` by row.
  ASSERT_EQ(order.size(), static_cast<qsizetype>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(order[static_cast<qsizetype>(i)], row.widget) << "creation order";
    EXPECT_EQ(row.widget->geometry(), row.geometry);
    if (auto* label = qobject_cast<QLabel*>(row.widget)) {
      EXPECT_EQ(label->text(), row.text);
      EXPECT_FALSE(label->text().isEmpty());
      // Measured with the font actually in use, so a substitute for a missing font must fit as
      // well.
      EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width())
          << "the text must fit its box: " << label->text().toStdString();
      if (label != about.Label1) {
        EXPECT_EQ(label->font().family(), "MS Sans Serif");
        EXPECT_EQ(label->font().pixelSize(), 11);
        EXPECT_FALSE(label->font().bold());
      }
    }
  }
  const QFont title = about.Label1->font();
  EXPECT_EQ(title.family(), "Verdana");
  EXPECT_EQ(title.pixelSize(), 13);
  EXPECT_TRUE(title.bold());
  EXPECT_EQ(about.Label1->palette().color(QPalette::WindowText), QColor(0, 0, 128));

  // Credits are the project's own name and plain placeholders.
  for (QLabel* label : {about.Label2, about.Label3, about.Label4, about.Label5})
    EXPECT_TRUE(label->text().contains("Fenmora", Qt::CaseInsensitive)) << label->text().toStdString();

  EXPECT_EQ(about.Button1->parentWidget(), &about);
  EXPECT_EQ(about.Button1->geometry(), QRect(136, 136, 75, 25));
  EXPECT_EQ(about.Button1->text(), "OK");
}

TEST(AboutDialog, PictureIsOurJpegDecodedAndDrawnFromTheTopLeft) {
  const Raster decoded = DecodeJpeg(ui::kAboutPictureJpeg, ui::kAboutPictureJpegSize, 24);
  ASSERT_EQ(decoded.Width(), 84);
  ASSERT_EQ(decoded.Height(), 83);
  TForm2 about(24);
  const Raster& shown = about.Image1->Picture();
  ASSERT_EQ(shown.Width(), 84);
  ASSERT_EQ(shown.Height(), 83);
  const Rgb panel = ToRgb(about.Panel1->palette().color(QPalette::Window));
  // The picture is drawn unscaled: (83, 82) is its last pixel, and the 5 columns to the right and
  // 6 rows below it, up to 89 x 89, must show the panel's colour.
  EXPECT_EQ(
      FirstDifference(Shot(about.Image1), 89, 89,
                      [&](int x, int y) { return x < 84 && y < 83 ? decoded.PixelColour(x, y) : panel; }),
      "");
}

// Opens the dialog modally; `whileOpen` runs inside its event loop and must close it.
void ShowModalAndThen(ui::AboutBox& box, std::function<void()> whileOpen) {
  bool ran = false;
  // Queued first, because ShowModal returns only once the dialog is closed. That also keeps `ran`,
  // captured by reference, alive while the callback runs.
  WhenModal([&ran, whileOpen = std::move(whileOpen)] {
    ran = true;
    whileOpen();
  });
  box.ShowModal();
  // Without this, a ShowModal that returned at once would skip the caller's checks unnoticed.
  EXPECT_TRUE(ran);
}

TEST(AboutDialog, OpensModallyCentredAndShowsTheSameContentEachTime) {
  MainWindowTest t;
  // Declared after `t` so that it is destroyed first and leaves its parent's list of children; a
  // parent destroyed earlier would try to delete this stack object.
  TForm2 about(24, &t.form());
  // Hands the main window this very dialog, so that the menu item opens the instance checked
  // below.
  t.form().SetAboutBox(&about);
  t.form().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.form()));

  QImage first;
  // From the Help menu; OK closes it.
  WhenModal([&] {
    EXPECT_EQ(QApplication::activeModalWidget(), &about);
    EXPECT_TRUE(about.isModal());
    const QRect desktop = about.screen()->availableGeometry();
    // Centring in whole pixels can be off by one each way, and one pixel in x and one in y add up
    // to 2.
    EXPECT_LE((about.frameGeometry().center() - desktop.center()).manhattanLength(), 2);
    first = about.grab().toImage();
    QTest::mouseClick(about.Button1, Qt::LeftButton);
  });
  t.ChooseMenuItem(t.form().Help1, t.form().AboutFenmora1);
  EXPECT_FALSE(about.isVisible());
  // Shows that the callback ran and took its picture; two null images would compare equal further
  // down.
  ASSERT_FALSE(first.isNull());

  // Again, closed this time from the title bar, as the system menu's Close does.
  QImage second;
  ShowModalAndThen(about, [&] {
    second = about.grab().toImage();
    about.close();
  });
  EXPECT_FALSE(about.isVisible());
  // The grabs cover the dialog's contents without its title bar, so the window's frame plays no
  // part in the comparison.
  EXPECT_EQ(first, second);

  // The key goes to the dialog and not to Button1, so it closes the dialog only by way of the
  // default button.
  ShowModalAndThen(about, [&] { QTest::keyClick(&about, Qt::Key_Return); });
  EXPECT_FALSE(about.isVisible()) << "OK is the default button";
  EXPECT_TRUE(t.errors().shown.empty());
}

}  // namespace
}  // namespace fenmora::test_support
