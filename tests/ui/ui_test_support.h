#pragma once

#include <QImage>
#include <QSettings>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/jpeg_fixtures.h"
#include "ui/Unit1.h"
#include "ui/about_box.h"
#include "ui/error_box.h"
#include "ui/file_dialog.h"
#include "workspace/pixels/raster.h"

class QAction;
class QTimer;
class QMenu;
class QWidget;

namespace fenmora::test_support {

// An open or save dialog that gives the answers a test queued, one per Execute; it records whether the busy
// cursor was showing when it opened, and the names it was asked to open with.
class ScriptedDialog : public ui::FileDialog {
 public:
  std::optional<QString> Execute() override;
  void Confirm(const std::string& name) { answers.push_back(QString::fromStdString(name)); }
  void Cancel() { answers.push_back(QString()); }
  void SelectFile(const QString& path) override { selected.push_back(path); }

  std::deque<QString> answers;    // a null string stands for a cancel
  std::vector<QString> selected;  // every name the window asked it to open with, in order
  int opened = 0;
  bool busyCursorWhenOpened = false;
};

struct ShownError {
  QString title;
  QString text;
  QString cause;
};

class RecordingErrorBox : public ui::ErrorBox {
 public:
  void Show(const QString& title, const QString& text, const QString& cause) override {
    shown.push_back({title, text, cause});
  }
  std::vector<ShownError> shown;
};

class CountingAboutBox : public ui::AboutBox {
 public:
  void ShowModal() override { ++shown; }
  int shown = 0;
};

// A main window with scripted dialogs and a recording error box, and photos written into its own folder.
class MainWindowTest {
 public:
  explicit MainWindowTest(int displayDepth = 24);
  ~MainWindowTest();

  ui::TForm1& form() { return *form_; }
  ScriptedDialog& openDialog() { return *open_; }
  ScriptedDialog& saveDialog() { return *save_; }
  RecordingErrorBox& errors() { return *errors_; }
  const TempDir& dir() const { return dir_; }

  // Writes a photo of random pixels (every pixel different from its neighbours, so a window copied from
  // the wrong place never matches) and returns its path.
  std::string WritePhoto(const std::string& name, int width, int height);
  std::string WriteGarbage(const std::string& name);

  // The commands as a person gives them: a click on the button, or the menu opened and the item clicked.
  void ClickLoad(const std::string& fileName);  // confirms the dialog with this name
  void ClickLoadCancelled();
  void ClickTransform();
  void ClickSave(const std::string& fileName);
  void ChooseMenuItem(QMenu* menu, QAction* item);

 private:
  TempDir dir_;
  ScriptedDialog* open_;
  ScriptedDialog* save_;
  RecordingErrorBox* errors_;
  std::unique_ptr<ui::TForm1> form_;
};

// What a widget shows, as painted inside its window (so whatever lies beneath it shows where it paints
// nothing).
QImage Shot(QWidget* widget);
// The picture view's whole 321 x 393 box. The scroll bars lie over its last column and row, so they are
// taken away for the moment of the shot.
QImage ViewShot(ui::TForm1& form);
Rgb PixelAt(const QImage& image, int x, int y);
Rgb ToRgb(const QColor& colour);

// The first place where `shot` differs from `expected(x, y)` within `width` x `height`, as text; "" when
// none.
std::string FirstDifference(const QImage& shot, int width, int height,
                            const std::function<Rgb(int, int)>& expected);

// Runs `step` once a modal window (one that `which` accepts, when given) is showing; polls from the event
// loop, so it also runs inside the modal window's own loop. Returns the polling timer, which deletes itself
// once the step has run; a test that expects no such window deletes it.
QTimer* WhenModal(std::function<void()> step, std::function<bool(QWidget*)> which = nullptr);

// The settings the program remembers its menu choices and typed sizes in: under the test run's own home
// (ui_test_main), never the user's.
QSettings UserSettings();

// A test that starts and ends with nothing remembered.
class FreshSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace fenmora::test_support
