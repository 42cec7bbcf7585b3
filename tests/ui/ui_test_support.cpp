/*
 * Drives the main window in tests as a person would, by mouse and keyboard, and reads back the
 * pixels it shows. The form gets scripted file dialogs and a recording error box, and the fixture
 * keeps plain pointers to them, so the load and save helpers queue an answer first and then click
 * the button that asks for it. Pictures of the widgets are then compared with expected colours.
 * WhenModal has to be started before a call that blocks in a modal window, because its timer fires
 * inside that window's event loop.
 */
#include "tests/ui/ui_test_support.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fenmora::test_support {

// Each opening uses up one queued answer. A null string stands for Cancel, and an empty queue also
// counts as Cancel, so a dialog the test did not expect returns at once and shows up in the count
// of openings.
std::optional<QString> ScriptedDialog::Execute() {
  ++opened;
  // Noted at the moment of opening, since the cursor may have changed again by the time the test
  // can look.
  busyCursorWhenOpened = QApplication::overrideCursor() != nullptr;
  if (answers.empty()) return std::nullopt;
  const QString answer = answers.front();
  answers.pop_front();
  if (answer.isNull()) return std::nullopt;
  return answer;
}

MainWindowTest::MainWindowTest(int displayDepth) {
  auto open = std::make_unique<ScriptedDialog>();
  auto save = std::make_unique<ScriptedDialog>();
  auto errors = std::make_unique<RecordingErrorBox>();
  // The plain pointers must be taken before the moves below, which leave these unique_ptrs empty.
  // Ownership goes to the form's side, so the pointers are of use only while the form lives.
  open_ = open.get(), save_ = save.get(), errors_ = errors.get();
  form_ = std::make_unique<ui::TForm1>(displayDepth,
                                       ui::Form1Seams{std::move(open), std::move(save), std::move(errors)});
}

MainWindowTest::~MainWindowTest() = default;

std::string MainWindowTest::WritePhoto(const std::string& name, int width, int height) {
  // The seed depends on the size alone, so a 100 by 50 photo has the same pixels on every run, and
  // two photos of equal size differ only in name.
  std::mt19937 random(static_cast<unsigned>(width * 7919 + height));
  // The cast comes first so that the whole product is computed as size_t and not as int.
  std::vector<uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (auto& byte : rgb) byte = static_cast<uint8_t>(random());
  const std::string path = dir_.File(name);
  WriteBytes(path, EncodeRgb(width, height, rgb));
  return path;
}

// The file exists and can be read, so loading it fails on its content and not on opening it.
std::string MainWindowTest::WriteGarbage(const std::string& name) {
  const std::string path = dir_.File(name);
  WriteBytes(path, std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G'});
  return path;
}

void MainWindowTest::ClickLoad(const std::string& fileName) {
  // Queued before the click, because the click runs the button's handler before it returns; the
  // dialog would otherwise find no answer and cancel.
  open_->Confirm(fileName);
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
}

void MainWindowTest::ClickLoadCancelled() {
  open_->Cancel();
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
}

void MainWindowTest::ClickTransform() {
  QTest::mouseClick(form_->Button3, Qt::LeftButton);
}

void MainWindowTest::ClickSave(const std::string& fileName) {
  save_->Confirm(fileName);
  QTest::mouseClick(form_->Button2, Qt::LeftButton);
}

void MainWindowTest::ChooseMenuItem(QMenu* menu, QAction* item) {
  QMenuBar* bar = form_->MainMenu1;
  // The menu bar has to be on screen before its entries are laid out and can be clicked.
  if (!form_->isVisible()) form_->show();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
  if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000))
    throw std::runtime_error("menu did not open");
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
  // A disabled item leaves the menu open; close it as a person would, with Escape.
  if (menu->isVisible()) QTest::keyClick(menu, Qt::Key_Escape);
}

QImage Shot(QWidget* widget) {
  QWidget* window = widget->window();
  // The widget's area is cut from a picture of its whole window, so whatever lies over the widget
  // is in the shot too.
  const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
  return window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage ViewShot(ui::TForm1& form) {
  // The scroll bars would otherwise appear in the shot wherever they cover the image.
  form.ScrollBar1->hide();
  form.ScrollBar2->hide();
  QImage shot = Shot(form.Image1);
  form.ScrollBar1->show();
  form.ScrollBar2->show();
  return shot;
}

Rgb PixelAt(const QImage& image, int x, int y) {
  return ToRgb(image.pixelColor(x, y));
}

Rgb ToRgb(const QColor& colour) {
  return {static_cast<uint8_t>(colour.red()), static_cast<uint8_t>(colour.green()),
          static_cast<uint8_t>(colour.blue())};
}

// Returns an empty string when the top left width by height pixels all match; a larger shot is
// accepted and the rest of it ignored.
std::string FirstDifference(const QImage& shot, int width, int height,
                            const std::function<Rgb(int, int)>& expected) {
  if (shot.width() < width || shot.height() < height) {
    std::ostringstream text;
    text << "shot is " << shot.width() << "x" << shot.height() << ", smaller than " << width << "x" << height;
    return text.str();
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb got = PixelAt(shot, x, y), want = expected(x, y);
      if (got == want) continue;
      std::ostringstream text;
      // The casts to int print numbers, since a uint8_t is written as a character: 65 would come
      // out as "A".
      text << "at (" << x << ", " << y << ") shows " << int(got.red) << "," << int(got.green) << ","
           << int(got.blue) << " instead of " << int(want.red) << "," << int(want.green) << ","
           << int(want.blue);
      return text.str();
    }
  }
  return "";
}

// Checks every 10 ms for a visible modal window that `which` accepts, or any at all when `which`
// is empty, and runs the step once. The returned timer deletes itself after that, so the caller
// may use the pointer only until the step has run.
QTimer* WhenModal(std::function<void()> step, std::function<bool(QWidget*)> which) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, step = std::move(step), which = std::move(which)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || (which && !which(modal))) return;
    // Stopped before the step, which may run an event loop of its own in which the timer would
    // fire again.
    poll->stop();
    // Deleted later and not at once, because this code and the step it holds belong to the timer's
    // connection and are still running.
    poll->deleteLater();
    step();
  });
  poll->start();
  return poll;
}

QSettings UserSettings() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, "fenmora", "fenmora");
}

void FreshSettingsTest::SetUp() {
  // Removing a file that does not exist is no error, so this also works when no settings were ever
  // saved.
  std::filesystem::remove(UserSettings().fileName().toStdString());
}

void FreshSettingsTest::TearDown() {
  std::filesystem::remove(UserSettings().fileName().toStdString());
}

}  // namespace fenmora::test_support
