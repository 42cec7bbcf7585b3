/*
 * Drives a whole main window through clicks, menu items, keys, drops and its event loop, then
 * checks the widgets, the workspace behind them, the error boxes and the files written. Most tests
 * start from a fresh MainWindowTest, whose dialogs answer with a path or a cancel set before the
 * click and whose error box records what it would have shown. The usual path is load, transform,
 * save, and the state a step leaves (enabled commands, produced picture, preview) is what the next
 * step is checked against. The tests that look into Qt's own open dialog build the form themselves
 * and replace the error box alone.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>

#include <sys/stat.h>

#include "tests/support/fuse_disks.h"
#include "tests/support/heif_fixtures.h"
#include "tests/ui/ui_test_support.h"
#include "ui/error_box.h"
#include "ui/screen_field.h"
#include "workspace/formats/jpeg/jpeg_decoder.h"

namespace fenmora::test_support {
namespace {

using ui::Form1Seams;
using ui::TForm1;

// The title expected on error boxes, worked out from the path of the running test program.
QString Title() {
  return ui::ApplicationTitle(QCoreApplication::applicationFilePath());
}

// Waits until the window is exposed before measuring, because the menu bar's height and the
// frame's position are settled by the layout and the window system when the window is shown.
TEST(MainWindow, WindowIsFixedSizeCentredWithTheFormLookTitleAndIcon) {
  MainWindowTest t;
  TForm1& form = t.form();
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

  EXPECT_EQ(form.centralWidget()->size(), QSize(681, 436)) << "client area below the menu bar";
  EXPECT_EQ(form.centralWidget()->y(), form.MainMenu1->height())
      << "the client area starts below the menu bar";
  // Equal minimum and maximum sizes are how Qt fixes a window's size, so this holds whatever the
  // window manager offers the user.
  EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "the window cannot be resized";
  EXPECT_EQ(form.size(), QSize(681, 436 + form.MainMenu1->height()));

  const Qt::WindowFlags flags = form.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);

  const QRect desktop = form.screen()->availableGeometry();
  // The distance is the sum of both axes. A centre in whole pixels can be off by rounding on
  // either axis when a size is even, hence the 2 pixels of tolerance. The frame is measured, title
  // bar included, against the part of the desktop that panels leave free.
  EXPECT_LE((form.frameGeometry().center() - desktop.center()).manhattanLength(), 2)
      << "window at " << form.frameGeometry().x() << "," << form.frameGeometry().y();

  EXPECT_EQ(form.palette().color(QPalette::Window), form.palette().color(QPalette::Button));
  EXPECT_TRUE(form.autoFillBackground());
  // family() gives the name asked for, not the font the system found for it, so this passes where
  // the font is not installed. Whether the captions fit in the font really used is checked in the
  // next test.
  EXPECT_EQ(form.font().family(), "MS Sans Serif");
  EXPECT_EQ(form.font().pixelSize(), 11);
  EXPECT_TRUE(form.windowTitle().startsWith("Fenmora ")) << form.windowTitle().toStdString();
  EXPECT_GT(form.windowTitle().size(), QString("Fenmora ").size()) << "the title carries a short credit";

  // An icon may return a pixmap smaller than the one asked for, so the size is checked before the
  // colours are counted.
  const QImage icon = form.windowIcon().pixmap(32, 32).toImage();
  EXPECT_EQ(icon.size(), QSize(32, 32));
  // Collects the distinct values of all 32 x 32 pixels. QRgb carries the alpha as well, so a
  // transparent pixel counts as one of the 16 colours.
  QSet<QRgb> colours;
  for (int y = 0; y < icon.height(); ++y)
    for (int x = 0; x < icon.width(); ++x) colours.insert(icon.pixel(x, y));
  EXPECT_LE(colours.size(), 16);
}

// Compares the client area's children with a table, one row a control. The rows' order matters as
// much as their values: it is the order in which the controls cover one another.
TEST(MainWindow, EveryControlHasItsPlaceCaptionAndStartingState) {
  MainWindowTest t;
  TForm1& f = t.form();
  struct Row {
    const char* name;
    QWidget* widget;
    QRect geometry;
    QString caption;
    bool enabled;
  };
  // Widgets that are no label, button or combo box give an empty caption, which is why the picture
  // and scroll bar rows expect one.
  const auto text = [](QWidget* w) -> QString {
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<QPushButton*>(w)) return button->text();
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText();
    return "";
  };
  // In creation order: later controls lie over earlier ones.
  const std::vector<Row> rows = {
      {"Image3", f.Image3, {356, 164, 305, 257}, "", true},
      {"Image1", f.Image1, {8, 16, 321, 393}, "", true},
      {"Label1", f.Label1, {352, 48, 118, 13}, "Select Mobile Phone", true},
      {"Label2", f.Label2, {464, 150, 93, 13}, "Produced Image", true},
      {"Image2", f.Image2, {360, 168, 305, 257}, "", true},
      {"Button1", f.Button1, {352, 16, 75, 25}, "Load Picture", true},
      {"Button2", f.Button2, {352, 115, 177, 25}, "Save adapted image", false},
      {"ScrollBar1", f.ScrollBar1, {8, 408, 321, 16}, "", false},
      {"ScrollBar2", f.ScrollBar2, {328, 16, 16, 393}, "", false},
      {"ComboBox1", f.ComboBox1, {352, 64, 177, 21}, "Hitachi P300", true},
      {"Button3", f.Button3, {352, 88, 177, 25}, " Create Picture for this Phone", false},
  };
  // Qt keeps child widgets in stacking order from the bottom up, and raising or lowering one moves
  // it in this list. Comparing by position therefore catches a changed creation order and a stray
  // raise() alike.
  QWidget* client = f.centralWidget();
  QList<QWidget*> stacking;
  for (QObject* child : client->children())
    if (auto* widget = qobject_cast<QWidget*>(child)) stacking.push_back(widget);
  // Stops the test on a control too many or too few, since the loop below uses the same index for
  // both lists.
  ASSERT_EQ(stacking.size(), static_cast<qsizetype>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.name);
    ASSERT_NE(row.widget, nullptr);
    EXPECT_EQ(stacking[static_cast<qsizetype>(i)], row.widget) << "stacking position " << i;
    EXPECT_EQ(row.widget->parentWidget(), client);
    EXPECT_EQ(row.widget->geometry(), row.geometry);
    EXPECT_EQ(text(row.widget), row.caption);
    EXPECT_EQ(row.widget->isEnabled(), row.enabled);
    EXPECT_EQ(row.widget->font().family(), "MS Sans Serif");
    EXPECT_EQ(row.widget->font().pixelSize(), 11);
  }
  for (QLabel* label : {f.Label1, f.Label2}) {
    SCOPED_TRACE(label->text().toStdString());
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width())
        << "the substituted font must not cut the caption";
  }
  // Asks for 8 pixels more than the caption needs: Button2, 177 wide, must have a caption of at
  // most 169.
  for (QPushButton* button : {f.Button1, f.Button2, f.Button3})
    EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->text()), button->width() - 8)
        << button->text().toStdString();
}

TEST(MainWindow, ScrollBarsStartDisabledWithTheDefaultRange) {
  MainWindowTest t;
  for (QScrollBar* bar : {t.form().ScrollBar1, t.form().ScrollBar2}) {
    EXPECT_FALSE(bar->isEnabled());
    EXPECT_EQ(bar->minimum(), 0);
    // The range before a photo is loaded. A load of a photo wider than the view sets a maximum of
    // its own, for example 400 - 322 = 78 for a photo 400 wide.
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 0);
    // Arrows and clicks in the track move by one pixel; Qt's page step is also the thumb's share of the
    // track, so 1, the least it takes, gives the smallest thumb.
    EXPECT_EQ(bar->singleStep(), 1);
    EXPECT_EQ(bar->pageStep(), 1);
  }
  EXPECT_EQ(t.form().ScrollBar1->orientation(), Qt::Horizontal);
  EXPECT_EQ(t.form().ScrollBar2->orientation(), Qt::Vertical);
}

// Presses Tab `steps` times from `start` and returns where the focus went after each press;
// `start` itself is not recorded. The window must be active, because otherwise focusWidget() is
// null and there is nothing to send the key to. With two enabled controls, two steps end back on
// `start`, which shows that the cycle closes.
QList<QWidget*> TabCycle(QWidget* start, int steps) {
  QList<QWidget*> visited;
  start->setFocus(Qt::TabFocusReason);
  for (int i = 0; i < steps; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    // The model box's edit field takes the focus for the box.
    if (focus && focus->parentWidget() && qobject_cast<QComboBox*>(focus->parentWidget()))
      focus = focus->parentWidget();
    visited.push_back(focus);
  }
  return visited;
}

// Walks the tab order twice, at the start and with everything enabled, as the disabled controls
// would otherwise hide their place in the order.
TEST(MainWindow, TabVisitsTheEnabledControlsInTabOrder) {
  MainWindowTest t;
  TForm1& f = t.form();
  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  EXPECT_EQ(QApplication::focusWidget(), f.Button1) << "the first control in tab order starts with the focus";

  EXPECT_EQ(TabCycle(f.Button1, 2), (QList<QWidget*>{f.ComboBox1, f.Button1}))
      << "disabled controls are skipped";

  // Everything enabled: a photo larger than the view in both directions, transformed.
  t.ClickLoad(t.WritePhoto("big.jpg", 400, 450));
  t.ClickTransform();
  // Without this the six steps below could fail for a control that was merely disabled. The photo
  // of 400 x 450 is larger than the view both ways, so both bars are wanted.
  ASSERT_TRUE(f.ScrollBar1->isEnabled() && f.ScrollBar2->isEnabled() && f.Button2->isEnabled());
  // Six controls and six steps: the last one must come back to Button1, so a control missing from
  // the order or added to it shows up here.
  EXPECT_EQ(TabCycle(f.Button1, 6),
            (QList<QWidget*>{f.Button2, f.ScrollBar1, f.ScrollBar2, f.ComboBox1, f.Button3, f.Button1}));
}

// Compares the menu bar with a table by the identity of the actions, so a swapped order fails even
// where captions are alike. Separators are actions too, so one added to a menu fails the count.
TEST(MainWindow, MenusHoldTheirItemsInOrder) {
  MainWindowTest t;
  TForm1& f = t.form();
  struct Item {
    QAction* action;
    QString caption;
    bool enabled;
  };
  struct Menu {
    QMenu* menu;
    QString caption;
    std::vector<Item> items;
  };
  const std::vector<Menu> menus = {
      {f.File1,
       "&File",
       {{f.Saveproducedpicture1, "Save produced picture", false}, {f.Exit1, "E&xit", true}}},
      {f.Tools1,
       "&Tools",
       {{f.LoadPicture1, "&Load Picture", true},
        {f.Transformpicturetocurrentphone1, "&Transform picture to current phone", false},
        {f.Smoothpicture1, "&Smooth picture", true},
        // Greyed out while Smooth picture is unchecked, as it is at the first start.
        {f.Usestoredthumbnails1, "Use stored thumbnails", false},
        {f.Fillscreen1, "&Fill screen", true},

        {f.Picturefile1, "Picture file…", true}}},
      {f.Help1, "&Help", {{f.AboutFenmora1, "About Fenmora", true}}},
  };
  const QList<QAction*> bar = f.MainMenu1->actions();
  ASSERT_EQ(bar.size(), 3);
  for (std::size_t m = 0; m < menus.size(); ++m) {
    const Menu& menu = menus[m];
    SCOPED_TRACE(menu.caption.toStdString());
    // A menu bar holds a menu as that menu's own action, so this ties the position in the bar to
    // the menu object.
    EXPECT_EQ(bar[static_cast<qsizetype>(m)], menu.menu->menuAction());
    EXPECT_EQ(menu.menu->title(), menu.caption);
    const QList<QAction*> actions = menu.menu->actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(menu.items.size()));
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
      EXPECT_EQ(actions[static_cast<qsizetype>(i)], menu.items[i].action);
      EXPECT_EQ(menu.items[i].action->text(), menu.items[i].caption);
      EXPECT_EQ(menu.items[i].action->isEnabled(), menu.items[i].enabled);
    }
  }
}

// One command as the enabling table drives it.
enum class Command { LoadCancelled, LoadPhoto, LoadMissing, LoadGarbage, Transform, Save };
// The way a command is given. Both ways must obey the same enabling rules, so the table below
// mixes them.
enum class Through { Button, Menu };

// Gives one command as a user would. The dialog's answer is set before the click, because the
// command asks for it while the click is still being handled. Nothing here checks whether the
// command is enabled, so that the table can also click disabled ones.
void Give(MainWindowTest& t, Command command, Through through) {
  TForm1& f = t.form();
  const bool menu = through == Through::Menu;
  switch (command) {
    case Command::LoadCancelled:
    case Command::LoadPhoto:
    case Command::LoadMissing:
    case Command::LoadGarbage:
      // The four loads share one click and differ in the answer of the open dialog: a cancel, a
      // photo of 64 x 48, a path with no file, or a file whose content is no picture.
      if (command == Command::LoadCancelled) t.openDialog().Cancel();
      if (command == Command::LoadPhoto) t.openDialog().Confirm(t.WritePhoto("photo.jpg", 64, 48));
      if (command == Command::LoadMissing) t.openDialog().Confirm(t.dir().File("missing.jpg"));
      if (command == Command::LoadGarbage) t.openDialog().Confirm(t.WriteGarbage("garbage.jpg"));
      menu ? t.ChooseMenuItem(f.Tools1, f.LoadPicture1) : QTest::mouseClick(f.Button1, Qt::LeftButton);
      return;
    case Command::Transform:
      menu ? t.ChooseMenuItem(f.Tools1, f.Transformpicturetocurrentphone1) : t.ClickTransform();
      return;
    case Command::Save:
      t.saveDialog().Confirm(t.dir().File("saved.jpg"));
      menu ? t.ChooseMenuItem(f.File1, f.Saveproducedpicture1) : QTest::mouseClick(f.Button2, Qt::LeftButton);
      return;
  }
}

// Runs each row in a window of its own and compares the two pairs of button and menu item at the
// end. The rules the rows spell out: a cancelled or successful load enables Transform, a
// successful transform enables Save, a failure enables nothing, and nothing disables a command
// again.
TEST(MainWindow, CommandsBecomeEnabledByTheEnablingRules) {
  using C = Command;
  using T = Through;
  struct Row {
    const char* description;
    std::vector<std::pair<Command, Through>> commands;
    bool transform = false, save = false;  // whether each is enabled after the commands
    std::size_t errors = 0;                // error boxes shown
  };
  const std::vector<Row> rows = {
      {.description = "at start", .commands = {}, .transform = false, .save = false, .errors = 0},
      {.description = "a cancelled open dialog still enables Transform",
       .commands = {{C::LoadCancelled, T::Button}},
       .transform = true,
       .save = false,
       .errors = 0},
      {.description = "the same from the Tools menu",
       .commands = {{C::LoadCancelled, T::Menu}},
       .transform = true,
       .save = false,
       .errors = 0},
      {.description = "a confirmed load from the menu",
       .commands = {{C::LoadPhoto, T::Menu}},
       .transform = true,
       .save = false,
       .errors = 0},
      {.description = "a load of a missing file enables nothing",
       .commands = {{C::LoadMissing, T::Button}},
       .transform = false,
       .save = false,
       .errors = 1},
      {.description = "a load of a file that is no JPEG enables nothing",
       .commands = {{C::LoadGarbage, T::Menu}},
       .transform = false,
       .save = false,
       .errors = 1},
      {.description = "disabled commands do nothing from button or menu",
       .commands =
           {{C::Transform, T::Button}, {C::Transform, T::Menu}, {C::Save, T::Button}, {C::Save, T::Menu}},
       .transform = false,
       .save = false,
       .errors = 0},
      {.description = "Transform with nothing loaded enables Save",
       .commands = {{C::LoadCancelled, T::Button}, {C::Transform, T::Button}},
       .transform = true,
       .save = true,
       .errors = 0},
      {.description = "load and transform from the menus",
       .commands = {{C::LoadPhoto, T::Menu}, {C::Transform, T::Menu}},
       .transform = true,
       .save = true,
       .errors = 0},
      {.description = "a failed transform leaves Save as it was",
       .commands = {{C::LoadCancelled, T::Button}, {C::LoadMissing, T::Button}, {C::Transform, T::Button}},
       .transform = true,
       .save = false,
       .errors = 2},
      {.description = "once enabled, a command stays enabled through failures",
       .commands = {{C::LoadPhoto, T::Button},
                    {C::Transform, T::Button},
                    {C::Save, T::Menu},
                    {C::LoadMissing, T::Menu},
                    {C::Transform, T::Menu},
                    {C::LoadCancelled, T::Button}},
       .transform = true,
       .save = true,
       .errors = 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.description);
    MainWindowTest t;
    TForm1& f = t.form();
    // The order within a row matters. In "a failed transform leaves Save as it was" the cancelled
    // load enables Transform, the missing file gives the first error, and the transform that can
    // now be clicked gives the second.
    for (const auto& [command, through] : row.commands) Give(t, command, through);
    EXPECT_EQ(f.Button3->isEnabled(), row.transform);
    EXPECT_EQ(f.Transformpicturetocurrentphone1->isEnabled(), row.transform);
    EXPECT_EQ(f.Button2->isEnabled(), row.save);
    EXPECT_EQ(f.Saveproducedpicture1->isEnabled(), row.save);
    // Buttons are widgets and menu items are actions, with QObject as their common base, so the
    // state is read through the property both of them have.
    for (QObject* always :
         std::initializer_list<QObject*>{f.Button1, f.LoadPicture1, f.Exit1, f.AboutFenmora1})
      EXPECT_TRUE(always->property("enabled").toBool()) << always->objectName().toStdString();
    std::string texts;
    for (const ShownError& e : t.errors().shown) texts += e.text.toStdString() + "\n";
    EXPECT_EQ(t.errors().shown.size(), row.errors) << texts;
  }
}

// After a cancelled load Transform runs without a photo and without an error. Save becomes enabled
// although the produced picture is null, so code behind Save must cope with there being none.
TEST(MainWindow, TransformWithNothingLoadedOnlyEnablesSave) {
  MainWindowTest t;
  t.ClickLoadCancelled();
  t.ClickTransform();
  EXPECT_TRUE(t.form().Button2->isEnabled());
  EXPECT_TRUE(t.form().Image2->Picture().IsEmpty());
  EXPECT_EQ(t.form().workspace().ProducedPicture(), nullptr);
  EXPECT_TRUE(t.errors().shown.empty());
}

// Provokes five failures in one window, with steps between them that must show nothing, and then
// compares the boxes by position. Adding or moving a step shifts the indexes used below.
TEST(MainWindow, EachFailureShowsItsMessageWithAFullStopAndTheProgramsTitle) {
  MainWindowTest t;
  const std::string missing = t.dir().File("missing.jpg");
  // A path that already ends in a full stop: the message must not get a second one.
  const std::string endsInDot = t.dir().File("missing.");
  const std::string garbage = t.WriteGarbage("garbage.jpg");
  // The folder is never created, so the save fails when it tries to create the file.
  const std::string noFolder = t.dir().File("no-such-folder/out.jpg");

  t.ClickLoadCancelled();  // enables Transform, which failed loads never do
  t.ClickLoad(missing);
  t.ClickLoad(endsInDot);
  t.ClickLoad(garbage);
  t.ClickTransform();  // the failed load left a picture of 0 x 0 pixels
  t.ClickLoad(t.WritePhoto("photo.jpg", 64, 48));
  t.ClickTransform();
  t.ClickSave(noFolder);

  const auto& shown = t.errors().shown;
  std::string texts;
  for (const ShownError& e : shown) texts += e.text.toStdString() + "\n";
  ASSERT_EQ(shown.size(), 5u) << texts;
  for (const ShownError& e : shown) EXPECT_EQ(e.title, Title());
  EXPECT_EQ(shown[0].text.toStdString(), "Impossible d'ouvrir le fichier " + missing + ".");
  EXPECT_EQ(shown[1].text.toStdString(), "Impossible d'ouvrir le fichier " + endsInDot)
      << "ends in a full stop";
  // The error number is left open; what counts is the form of the message, with the full stop at
  // its end.
  EXPECT_TRUE(QRegularExpression("^Erreur JPEG #[0-9]+\\.$").match(shown[2].text).hasMatch())
      << shown[2].text.toStdString();
  EXPECT_EQ(shown[3].text, QString::fromUtf8("Opération en virgule flottante incorrecte."));
  EXPECT_EQ(shown[4].text.toStdString(), "Impossible de créer le fichier " + noFolder + ".");
  EXPECT_FALSE(std::filesystem::exists(noFolder));
  // The comparison above holds the boxes against whatever ApplicationTitle returns. This one pins
  // that result to the program's bare file name, with no folder before it.
  EXPECT_EQ(Title(), "fenmora_ui_tests");
}

// Makes a preview, then lets a load and the transform after it fail, and expects the preview
// untouched although the photo it came from is gone.
TEST(MainWindow, AFailedTransformLeavesThePreviewAsItWas) {
  MainWindowTest t;
  t.ClickLoad(t.WritePhoto("photo.jpg", 64, 48));
  t.ClickTransform();
  const Raster before = t.form().Image2->Picture();
  // The photo of 64 x 48 is enlarged to the screen's full width of 120, so a width of 120 shows
  // that the transform ran and not that the photo was copied.
  ASSERT_EQ(before.Width(), 120);  // "Hitachi P300", 120 x 160
  t.ClickLoad(t.dir().File("missing.jpg"));
  t.ClickTransform();
  ASSERT_EQ(t.errors().shown.size(), 2u);
  // Asks for shared pixels rather than equal ones, so a preview set again to a picture that looks
  // the same would fail too.
  EXPECT_TRUE(t.form().Image2->Picture().SharesPixelsWith(before));
}

// Works out the colour of every pixel of the field and compares it with a picture of the widget.
TEST(MainWindow, Image3IsTheGreenDottedScreenFieldPixelForPixel) {
  MainWindowTest t;
  const QImage shot = Shot(t.form().Image3);
  ASSERT_EQ(shot.size(), QSize(305, 257));
  int dots = 0;
  const std::string difference = FirstDifference(shot, 305, 257, [&dots](int x, int y) {
    // The black border is 3 pixels wide on all sides: 305 - 3 = 302 and 257 - 3 = 254 are the
    // first column and row of the right and lower borders.
    if (x < 3 || y < 3 || x >= 302 || y >= 254) return Rgb{0, 0, 0};
    // Dots stand 8 pixels apart from (4, 7). Across they run 4, 12, ... 300, which is 38, and down
    // 7, 15, ... 247, which is 31.
    const bool dot = x >= 4 && y >= 7 && (x - 4) % 8 == 0 && (y - 7) % 8 == 0;
    if (!dot) return Rgb{0, 255, 0};
    ++dots;
    return Rgb{206, 36, 255};
  });
  EXPECT_EQ(difference, "");
  // 38 x 31 = 1178 dots. The count is right only if each dot pixel was compared once, so it also
  // shows that the comparison covered the whole field.
  EXPECT_EQ(dots, 1178);
  EXPECT_EQ(ui::ScreenField().Width(), 305);
}

// Image2 lies 4 pixels right of and below Image3 (360 - 356 and 168 - 164), so the preview's pixel
// (x, y) covers the field's (x + 4, y + 4). The comparisons stop at 301 x 253 because the
// preview's last 4 columns and rows reach beyond the field.
TEST(MainWindow, PreviewShowsTheProducedPixelsOverTheScreenField) {
  MainWindowTest t;
  TForm1& f = t.form();
  EXPECT_TRUE(f.Image2->Picture().IsEmpty()) << "empty before the first transform";
  const Raster field = ui::ScreenField();
  EXPECT_EQ(FirstDifference(Shot(f.Image2), 301, 253,
                            [&](int x, int y) { return field.PixelColour(x + 4, y + 4); }),
            "")
      << "the empty preview lets the field show";

  t.ClickLoad(t.WritePhoto("photo.jpg", 640, 480));
  f.ComboBox1->setCurrentText("Siemens");  // 100 x 80: the photo fits as 100 x 75
  t.ClickTransform();
  const auto& produced = f.workspace().ProducedPicture()->DecodedRaster();
  ASSERT_TRUE(produced.has_value());
  // 640 x 480 is scaled by 100 / 640 to the screen's width, and 480 x 100 / 640 = 75 stays within
  // its height of 80.
  ASSERT_EQ(produced->Width(), 100);
  ASSERT_EQ(produced->Height(), 75);

  const QImage shot = Shot(f.Image2);
  // Produced pixels come out unscaled in the top left corner; to the right of column 99 and below
  // row 74 the field must still show.
  EXPECT_EQ(FirstDifference(shot, 301, 253,
                            [&](int x, int y) {
                              if (x < 100 && y < 75) return produced->PixelColour(x, y);
                              return field.PixelColour(x + 4, y + 4);
                            }),
            "");

  // A new load empties the produced picture; the preview keeps its own copy until the next transform.
  t.ClickLoad(t.WritePhoto("other.jpg", 300, 200));
  EXPECT_EQ(FirstDifference(Shot(f.Image2), 301, 253, [&](int x, int y) { return PixelAt(shot, x, y); }), "");
}

// Checks the list itself, then types names into the edit field and looks at the screen the
// transform chose for them.
TEST(MainWindow, ModelBoxListsTheTableAndTakesTypedNamesAsTheyAre) {
  MainWindowTest t;
  TForm1& f = t.form();
  QComboBox* box = f.ComboBox1;
  const auto names = PhoneModelListNames();
  ASSERT_EQ(box->count(), static_cast<int>(names.size()));
  for (int i = 0; i < box->count(); ++i) EXPECT_EQ(box->itemText(i).toStdString(), names[i]);
  EXPECT_EQ(box->findText("Hitachi P300"), -1) << "the starting text is not a list item";
  EXPECT_EQ(box->currentText(), "Hitachi P300");
  EXPECT_TRUE(box->isEditable());
  EXPECT_EQ(box->maxVisibleItems(), 8);
  EXPECT_EQ(box->view()->sizeHintForRow(0), 13) << "item height";

  // The edit field can take the keyboard focus only in an active window.
  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  t.ClickLoad(t.WritePhoto("photo.jpg", 640, 480));
  // A name that is not matched exactly gets a screen of 128 x 160: "Nokia 3588" finds 96 x 65,
  // while the same name in lower case, or "Hitachi P300" with a space after it, falls back to that
  // size.
  struct Row {
    QString typed;
    ScreenBox screen;
  };
  // Names are looked up exactly as typed: no completion, no change of case, no trimming.
  const std::vector<Row> rows = {
      {"Siemens", {100, 80}}, {"nokia 3588", {128, 160}},    {"Nokia 3588", {96, 65}},
      {"Sony", {128, 160}},   {"Hitachi P300 ", {128, 160}}, {"", {128, 160}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed.toStdString());
    box->lineEdit()->setFocus();
    box->lineEdit()->selectAll();
    // The old text is removed and the new one typed by key presses, not set by a call, so that a
    // completer or a validator on the box would act here and show itself in currentText().
    QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
    QTest::keyClicks(box->lineEdit(), row.typed);
    t.ClickTransform();  // the button takes the focus from the box first
    EXPECT_EQ(box->currentText(), row.typed);
    EXPECT_EQ(f.workspace().Screen(), row.screen);
  }
  EXPECT_EQ(box->count(), static_cast<int>(names.size())) << "typed names are not added to the list";
}

// Follows Save through a cancelled dialog, a successful save, and a save with no produced picture
// onto the file just written.
TEST(MainWindow, SaveWritesTheProducedPictureAndNeverEmptiesAFile) {
  MainWindowTest t;
  TForm1& f = t.form();
  t.ClickLoad(t.WritePhoto("photo.jpg", 640, 480));
  f.ComboBox1->setCurrentText("Siemens");
  t.ClickTransform();

  t.saveDialog().Cancel();
  QTest::mouseClick(f.Button2, Qt::LeftButton);
  // The one entry is photo.jpg, which the test wrote itself.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.dir().path()), {}), 1) << "nothing written";

  const std::string out = t.dir().File("out.jpg");
  t.ClickSave(out);
  ASSERT_TRUE(t.errors().shown.empty());
  const std::vector<uint8_t> saved = ReadBytes(out);
  // Reads the size back from the file's own header, so the check does not depend on what the
  // workspace says it produced.
  const JpegHeader header = ReadJpegHeader(saved.data(), saved.size());
  EXPECT_EQ(header.width, 100);
  EXPECT_EQ(header.height, 75);
  EXPECT_FALSE(header.progressive);

  // After a new load the produced picture is empty: saving reports it and leaves the file alone.
  t.ClickLoad(t.WritePhoto("other.jpg", 300, 200));
  t.ClickSave(out);
  ASSERT_EQ(t.errors().shown.size(), 1u);
  EXPECT_TRUE(t.errors().shown[0].text.startsWith("There is no produced picture to save"));
  // The dialog was confirmed with an existing file, so opening it for writing before looking for a
  // picture would have emptied it. Equal bytes show that this did not happen.
  EXPECT_EQ(ReadBytes(out), saved);
  // One cancelled, one successful and one refused save: the dialog opens even when there is
  // nothing to save, and the error comes after it.
  EXPECT_EQ(t.saveDialog().opened, 3);
}

// A phone's memory card: FAT keeps no permissions (its FUSE driver has no chmod at all) and exFAT no hard
// links. Save writes there as it writes anywhere, and saving again replaces the file.
TEST(MainWindow, SaveWritesOntoFatAndExfatCards) {
  for (const DiskKind kind : {DiskKind::Fat, DiskKind::Exfat}) {
    SCOPED_TRACE(DiskName(kind));
    MainWindowTest t;
    TForm1& f = t.form();
    std::string whyNot;
    // The disk is declared after `t` and is therefore destroyed before it, while the folder it was
    // mounted under still exists.
    const auto disk = FuseDisk::Mount(kind, t.dir().path().string(), 16, whyNot);
    // Where such a disk cannot be mounted the reason is reported. Skipping leaves the whole test,
    // not just this turn of the loop.
    if (!disk) GTEST_SKIP() << whyNot;
    t.ClickLoad(t.WritePhoto("photo.jpg", 640, 480));
    f.ComboBox1->setCurrentText("Siemens");
    t.ClickTransform();
    const std::string out = disk->Root() + "/photo-Siemens.jpg";
    t.ClickSave(out);
    ASSERT_TRUE(t.errors().shown.empty()) << t.errors().shown[0].text.toStdString();
    const std::vector<uint8_t> saved = ReadBytes(out);
    const JpegHeader header = ReadJpegHeader(saved.data(), saved.size());
    EXPECT_EQ(header.width, 100);
    EXPECT_EQ(header.height, 75);
    // The second save meets an existing file, the case in which a card without hard links or
    // permissions could behave differently from the first save.
    t.ClickSave(out);
    EXPECT_TRUE(t.errors().shown.empty());
    EXPECT_EQ(ReadBytes(out), saved);
    // The single entry is the saved photo, so a temporary file left by either save would be
    // noticed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk->Root()), {}), 1) << "no file left over";
  }
}

TEST(MainWindow, BusyCursorShowsWhileACommandWorksAndNeverStays) {
  MainWindowTest t;
  TForm1& f = t.form();
  t.ClickLoad(t.WritePhoto("wide.jpg", 1000, 400));
  // A photo 1000 wide allows values up to 1000 - 322 = 678. One 800 wide allows only 478, so the
  // value of 600 cannot stay and valueChanged is sure to fire during the next load.
  f.ScrollBar1->setValue(600);
  bool busyDuringLoad = false;
  // Loading a narrower photo moves the bar, whose change handler runs inside the load.
  QObject::connect(f.ScrollBar1, &QScrollBar::valueChanged,
                   [&busyDuringLoad] { busyDuringLoad = QApplication::overrideCursor() != nullptr; });
  t.ClickLoad(t.WritePhoto("narrower.jpg", 800, 400));
  EXPECT_TRUE(busyDuringLoad);
  EXPECT_FALSE(t.openDialog().busyCursorWhenOpened) << "the dialog is shown with the ordinary cursor";
  // Qt stacks override cursors, so null means that each one set during the load was taken off
  // again.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  t.ClickLoad(t.dir().File("missing.jpg"));
  t.ClickTransform();
  EXPECT_EQ(t.errors().shown.size(), 2u);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "a failure must not leave the busy cursor behind";
}

// Opens the window for a display of 8 bits a pixel and follows that depth to the workspace, the
// decoded photo and the pixels on the screen.
TEST(MainWindow, DisplayDepthReachesTheWorkspaceAndTheView) {
  MainWindowTest t(8);
  EXPECT_EQ(t.form().workspace().DisplayDepth(), 8);
  EXPECT_TRUE(t.form().workspace().PictureFileName().empty());
  EXPECT_TRUE(t.form().workspace().ViewBitmap().IsEmpty());
  t.ClickLoad(t.WritePhoto("photo.jpg", 64, 48));
  const Raster& bitmap = t.form().workspace().ViewBitmap();
  // Checked before the colours, because the comparison below would pass for a decode in full
  // colour as well.
  ASSERT_EQ(bitmap.Format(), PixelFormat::Indexed8) << "an 8-bit display gets a palette decode";
  EXPECT_EQ(
      FirstDifference(ViewShot(t.form()), 64, 48, [&](int x, int y) { return bitmap.PixelColour(x, y); }),
      "");
}

// The form is given a pointer to the box, which counts instead of opening a window that would wait
// for the user.
TEST(MainWindow, AboutCommandShowsTheAboutBox) {
  MainWindowTest t;
  CountingAboutBox about;
  t.form().SetAboutBox(&about);
  t.ChooseMenuItem(t.form().Help1, t.form().AboutFenmora1);
  EXPECT_EQ(about.shown, 1);
}

// Exit and closing the window end the event loop; a safety timer fails the test instead of hanging.
int RunUntilQuit(const std::function<void()>& action) {
  // The action is queued and runs once exec() has started; a quit asked for before that would be
  // lost and the loop would then run on.
  QTimer::singleShot(0, action);
  // 99 cannot be mistaken for the 0 of an ordinary quit, so the caller's comparison fails when the
  // time runs out.
  QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
  return QApplication::exec();
}

// Exit must both end the loop with 0 and take the window off the screen.
TEST(MainWindow, ExitEndsTheEventLoop) {
  MainWindowTest t;
  t.form().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.form()));
  EXPECT_EQ(RunUntilQuit([&t] { t.ChooseMenuItem(t.form().File1, t.form().Exit1); }), 0);
  EXPECT_FALSE(t.form().isVisible());
}

TEST(MainWindow, ClosingTheWindowEndsTheEventLoop) {
  MainWindowTest t;
  // The window has to be visible first: Qt ends the loop when the last visible window closes, and
  // a window never shown would not count.
  t.form().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.form()));
  EXPECT_EQ(RunUntilQuit([&t] { t.form().close(); }), 0);
}

// Drops. The window is handed the events a file manager's drag produces.
std::unique_ptr<QMimeData> Urls(const QList<QUrl>& urls) {
  auto data = std::make_unique<QMimeData>();
  data->setUrls(urls);
  return data;
}

// Sends the window a drag's entry and then its drop, and returns whether it was taken. The drop is
// sent even after a refused entry, which a desktop would not do, so that both handlers are tested
// and must agree. The events keep only a pointer to `data`, which has to live until both are
// handled.
bool Drop(TForm1& form, const QMimeData& data) {
  const QPoint where(100, 100);
  QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &enter);
  QDropEvent drop(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &drop);
  // Runs what the drop handler may have queued, so that the loaded photo or the error box is there
  // when the caller looks.
  QCoreApplication::processEvents();
  EXPECT_EQ(enter.isAccepted(), drop.isAccepted());
  return drop.isAccepted();
}

// A drop must leave the state a load by the dialog leaves: Transform enabled, Save not, and the
// bars set for the photo.
TEST(MainWindow, DroppedJpegFileLoadsLikeTheLoadCommand) {
  MainWindowTest t;
  TForm1& f = t.form();
  // Taken for its content: the name plays no part.
  const std::string photo = t.WritePhoto("Holiday.png", 400, 300);
  ASSERT_TRUE(Drop(f, *Urls({QUrl::fromLocalFile(QString::fromStdString(photo))})));
  EXPECT_EQ(f.workspace().PictureFileName(), photo);
  EXPECT_EQ(f.workspace().ViewBitmap().Width(), 400);
  EXPECT_TRUE(f.Button3->isEnabled());
  EXPECT_TRUE(f.Transformpicturetocurrentphone1->isEnabled());
  EXPECT_FALSE(f.Button2->isEnabled());
  EXPECT_TRUE(f.ScrollBar1->isEnabled());
  // The view counts as 322 x 394 for the bars, so 400 - 322 = 78 columns can be scrolled. The
  // height of 300 fits into 394 and leaves the vertical bar disabled.
  EXPECT_EQ(f.ScrollBar1->maximum(), 400 - 322);
  EXPECT_FALSE(f.ScrollBar2->isEnabled());
  EXPECT_EQ(t.openDialog().opened, 0) << "no dialog for a drop";
  const Raster& bitmap = f.workspace().ViewBitmap();
  EXPECT_EQ(FirstDifference(ViewShot(f), 321, 300, [&](int x, int y) { return bitmap.PixelColour(x, y); }),
            "");
  EXPECT_TRUE(t.errors().shown.empty());
}

// Compares the view with what libheif itself decodes from the same bytes, so the expected pixels
// do not come from the form's own workspace.
TEST(MainWindow, DroppedHeifFileLoadsLikeTheLoadCommand) {
  MainWindowTest t;
  HeifFixture fixture;
  fixture.width = 400, fixture.height = 300;
  // Taken for its content: the name plays no part.
  const std::string photo = t.dir().File("IMG_0001.bin");
  const Bytes heif = MakeHeif(fixture);
  WriteBytes(photo, heif);
  ASSERT_TRUE(Drop(t.form(), *Urls({QUrl::fromLocalFile(QString::fromStdString(photo))})));
  EXPECT_EQ(t.form().workspace().PictureFileName(), photo);
  EXPECT_TRUE(t.errors().shown.empty());
  const RgbPicture reference = LibheifDecode(heif);
  const Raster& bitmap = t.form().workspace().ViewBitmap();
  ASSERT_EQ(bitmap.Width(), 400);
  EXPECT_EQ(FirstDifference(ViewShot(t.form()), 321, 300,
                            [&](int x, int y) {
                              // The reference is packed RGB in rows of 400 pixels: pixel (2, 1)
                              // starts at byte (1 x 400 + 2) x 3 = 1206.
                              const uint8_t* p =
                                  &reference.pixels[(static_cast<std::size_t>(y) * 400 + x) * 3];
                              return Rgb{p[0], p[1], p[2]};
                            }),
            "");
}

// A file named on the command line ("Open With" in a file manager).
TEST(MainWindow, AFileNamedAtStartLoadsOnceTheWindowIsUp) {
  MainWindowTest t;
  TForm1& f = t.form();
  const std::string photo = t.WritePhoto("photo.jpg", 500, 450);
  // Only queues the load, so an error box could not appear before the window does; the next two
  // checks show the state on either side of the event loop.
  f.OpenAtStart(QString::fromStdString(photo));
  EXPECT_TRUE(f.workspace().PictureFileName().empty()) << "not before the event loop runs";
  QCoreApplication::processEvents();
  EXPECT_EQ(f.workspace().PictureFileName(), photo);
  EXPECT_EQ(f.ScrollBar1->maximum(), 500 - 322);
  // 450 is larger than the view's 394 as well, so this photo sets both bars: 500 - 322 = 178 and
  // 450 - 394 = 56.
  EXPECT_EQ(f.ScrollBar2->maximum(), 450 - 394);
  EXPECT_TRUE(f.Button3->isEnabled());
  EXPECT_TRUE(f.Transformpicturetocurrentphone1->isEnabled());
  EXPECT_EQ(t.openDialog().opened, 0);
  EXPECT_TRUE(t.errors().shown.empty());

  MainWindowTest failing;
  const std::string missing = failing.dir().File("gone.jpg");
  failing.form().OpenAtStart(QString::fromStdString(missing));
  QCoreApplication::processEvents();
  ASSERT_EQ(failing.errors().shown.size(), 1u);
  EXPECT_EQ(failing.errors().shown[0].text.toStdString(), "Impossible d'ouvrir le fichier " + missing + ".");
  EXPECT_FALSE(failing.form().Button3->isEnabled());
  // The name that failed is not offered again: the open dialog opens in its folder.
  ASSERT_FALSE(failing.openDialog().selected.empty());
  // The slash at the end makes it a folder with no file name, so the dialog's name field stays
  // empty.
  EXPECT_EQ(failing.openDialog().selected.back().toStdString(), failing.dir().path().string() + "/");
}

// Clicks Open: the real open dialog opens in `folder` with `name` in its name field, and is cancelled.
void ExpectOpenDialogOffers(TForm1& f, const std::string& folder, const QString& name) {
  // Tells whether the checks inside the callback ran at all; without it a dialog that never opened
  // would pass.
  bool looked = false;
  // Must be set up before the click, because the click does not return until the modal dialog is
  // closed. The second function picks out the open dialog, so the callback's cast cannot give
  // null.
  WhenModal(
      [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        looked = true;
        EXPECT_EQ(d->directory().absolutePath().toStdString(), folder);
        // The name field is found by the object name Qt gives it inside its own file dialog, so
        // this works with that dialog and not with a desktop's native one.
        EXPECT_EQ(d->findChild<QLineEdit*>("fileNameEdit")->text(), name);
        // Closes the dialog as a cancel; without it the click would never return.
        d->reject();
      },
      [](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; });
  QTest::mouseClick(f.Button1, Qt::LeftButton);
  EXPECT_TRUE(looked);
}

// Started with a file that does not load, the real open dialog opens in its folder (or the nearest one that
// exists) with the name field empty.
TEST(MainWindow, TheOpenDialogOffersOnlyTheFolderOfAFileThatFailedAtStart) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "album");
  const std::string notAPhoto = dir.File("album/notes.jpg");
  WriteBytes(notAPhoto, std::vector<uint8_t>(100, 'a'));
  // Three ways to fail: no such file in a folder that exists, a file that is no photo, and a file
  // in a folder that does not exist. For the last, album/gone, the nearest folder that exists is
  // album, so all three expect the same one.
  for (const std::string& started : {dir.File("album/gone.jpg"), notAPhoto, dir.File("album/gone/x.jpg")}) {
    SCOPED_TRACE(started);
    Form1Seams seams;
    auto errors = std::make_unique<RecordingErrorBox>();
    // Taken before the box is handed over. Moving the unique_ptr leaves the box itself where it
    // is, so the reference stays valid as long as the form owns it.
    RecordingErrorBox& shown = *errors;
    seams.errorBox = std::move(errors);
    TForm1 f(24, std::move(seams));
    f.OpenAtStart(QString::fromStdString(started));
    QCoreApplication::processEvents();
    ASSERT_EQ(shown.shown.size(), 1u);
    ExpectOpenDialogOffers(f, dir.File("album"), "");
  }
}

// Started with a photo, the real open dialog first opens in the photo's folder, with its name.
TEST(MainWindow, TheOpenDialogFirstOpensBesideAPhotoNamedAtStart) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "album");
  const std::string photo = dir.File("album/photo.jpg");
  // The smallest useful photo: 2 x 2 pixels of 3 bytes make the 12 values.
  WriteBytes(photo, EncodeRgb(2, 2, std::vector<uint8_t>(12, 200)));
  Form1Seams seams;
  auto errors = std::make_unique<RecordingErrorBox>();
  RecordingErrorBox& shown = *errors;
  seams.errorBox = std::move(errors);
  TForm1 f(24, std::move(seams));
  f.OpenAtStart(QString::fromStdString(photo));
  QCoreApplication::processEvents();
  // Stops here if the load failed, since the dialog would then rightly offer no name.
  ASSERT_EQ(f.workspace().PictureFileName(), photo);
  ExpectOpenDialogOffers(f, dir.File("album"), "photo.jpg");
  EXPECT_TRUE(shown.shown.empty());
}

// The drop is taken because the file begins like a JPEG; the failure comes later, from the
// decoder, and is shown as for any other load. Files refused outright, as in the next test, show
// no error.
TEST(MainWindow, DroppedFileThatFailsShowsTheErrorAndEnablesNothing) {
  MainWindowTest t;
  // A JPEG's first three bytes, then nothing a decoder can read.
  const std::string broken = t.dir().File("broken.jpg");
  WriteBytes(broken, {0xFF, 0xD8, 0xFF, 'n', 'o', 't', ' ', 'a', ' ', 'p', 'h', 'o', 't', 'o'});
  ASSERT_TRUE(Drop(t.form(), *Urls({QUrl::fromLocalFile(QString::fromStdString(broken))})));
  ASSERT_EQ(t.errors().shown.size(), 1u);
  EXPECT_TRUE(QRegularExpression("^Erreur JPEG #\\d+\\.$").match(t.errors().shown[0].text).hasMatch())
      << t.errors().shown[0].text.toStdString();
  EXPECT_EQ(t.errors().shown[0].title, Title());
  EXPECT_FALSE(t.form().Button3->isEnabled());
  EXPECT_FALSE(t.form().Transformpicturetocurrentphone1->isEnabled());
}

TEST(MainWindow, AnythingButOneLocalPhotoFileIsNotTakenByADrop) {
  MainWindowTest t;
  const QString photo = QString::fromStdString(t.WritePhoto("photo.jpg", 64, 48));
  auto local = [&t](const std::string& name) {
    return QUrl::fromLocalFile(QString::fromStdString(t.dir().File(name)));
  };
  WriteBytes(t.dir().File("picture.jpg"), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  WriteBytes(t.dir().File("short.jpg"), {0xFF, 0xD8});
  // A well-formed `ftyp` box of 24 bytes, the container HEIC uses too, but with the brands isom
  // and mp41. A check that looked for `ftyp` alone would take it.
  WriteBytes(t.dir().File("movie.heic"), {0, 0, 0, 24, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm',
                                          0, 0, 0, 0,  'i', 's', 'o', 'm', 'm', 'p', '4', '1'});
  std::filesystem::create_directory(t.dir().File("folder.jpg"));
  // Opening a FIFO for reading normally waits for a writer, and there is none here, so a drop
  // handler that opened it that way would hang instead of refusing it.
  ASSERT_EQ(mkfifo(t.dir().File("pipe.jpg").c_str(), 0600), 0);
  struct Row {
    const char* description;
    std::unique_ptr<QMimeData> data;
  };
  // Filled row by row because a row owns its data through a unique_ptr and cannot be copied out of
  // an initializer list.
  std::vector<Row> rows;
  // The same good photo twice, so the number of files is the one reason to refuse it.
  rows.push_back({"two files", Urls({QUrl::fromLocalFile(photo), QUrl::fromLocalFile(photo)})});
  rows.push_back({"a remote file", Urls({QUrl("https://example.org/photo.jpg")})});
  rows.push_back({"a PNG named .jpg", Urls({local("picture.jpg")})});
  rows.push_back({"a file shorter than a JPEG marker", Urls({local("short.jpg")})});
  rows.push_back({"an MP4 video named .heic", Urls({local("movie.heic")})});
  rows.push_back({"a missing file", Urls({local("gone.jpg")})});
  rows.push_back({"a folder", Urls({local("folder.jpg")})});
  rows.push_back({"a FIFO", Urls({local("pipe.jpg")})});
  rows.push_back({"no file at all", Urls({})});
  auto text = std::make_unique<QMimeData>();
  // The path of a photo that would load: it is refused because it comes as text and not as a
  // file's URL.
  text->setText(photo);
  rows.push_back({"the path as text", std::move(text)});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.description);
    EXPECT_FALSE(Drop(t.form(), *row.data));
  }
  // All rows use the same window, so these checks cover the whole series: no refused drop has
  // loaded a photo, enabled Transform or shown an error.
  EXPECT_TRUE(t.form().workspace().PictureFileName().empty());
  EXPECT_FALSE(t.form().Button3->isEnabled());
  EXPECT_TRUE(t.errors().shown.empty());
}

}  // namespace
}  // namespace fenmora::test_support
