// The main window's keys, the name its Save offers, and what its error box says about a file.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <functional>

#include "tests/ui/ui_test_support.h"

namespace fenmora::test_support {
namespace {

using ui::TForm1;

void ShowActive(TForm1& form) {
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
}

// A key as a person presses it, to whatever has the keyboard focus.
void Press(QKeyCombination key) {
  QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
}

TEST(WindowKeys, EachCommandHasItsKeyShownInItsMenu) {
  MainWindowTest t;
  TForm1& f = t.form();
  const std::vector<std::pair<QAction*, const char*>> rows = {
      {f.LoadPicture1, "Ctrl+O"},
      {f.Saveproducedpicture1, "Ctrl+S"},
      {f.Exit1, "Ctrl+Q"},
      {f.Transformpicturetocurrentphone1, "Ctrl+T"},
  };
  for (const auto& [action, key] : rows) {
    EXPECT_EQ(action->shortcut(), QKeySequence(key)) << action->text().toStdString();
    EXPECT_EQ(action->shortcutContext(), Qt::WindowShortcut);
  }
  EXPECT_TRUE(f.AboutFenmora1->shortcut().isEmpty());
}

TEST(WindowKeys, KeysRunTheirCommandsOnlyOnceEnabledEvenWhileTypingAModelName) {
  MainWindowTest t;
  TForm1& f = t.form();
  ShowActive(f);
  f.ComboBox1->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), f.ComboBox1);

  Press(Qt::CTRL | Qt::Key_T);
  Press(Qt::CTRL | Qt::Key_S);
  EXPECT_EQ(t.saveDialog().opened, 0) << "Save is not enabled yet";
  EXPECT_FALSE(f.Button3->isEnabled()) << "Transform is not enabled yet";

  t.openDialog().Confirm(t.WritePhoto("photo.jpg", 640, 480));
  Press(Qt::CTRL | Qt::Key_O);
  EXPECT_EQ(t.openDialog().opened, 1);
  EXPECT_EQ(f.workspace().ViewBitmap().Width(), 640);

  f.ComboBox1->setFocus();
  f.ComboBox1->setEditText("Siemens");
  Press(Qt::CTRL | Qt::Key_T);
  EXPECT_EQ(f.Image2->Picture().Width(), 100);
  EXPECT_EQ(f.ComboBox1->currentText(), "Siemens") << "the key typed nothing into the model box";

  const std::string out = t.dir().File("out.jpg");
  t.saveDialog().Confirm(out);
  Press(Qt::CTRL | Qt::Key_S);
  EXPECT_EQ(t.saveDialog().opened, 1);
  EXPECT_FALSE(ReadBytes(out).empty());
  ASSERT_TRUE(t.errors().shown.empty());

  int status = -1;
  QTimer::singleShot(0, [] { Press(Qt::CTRL | Qt::Key_Q); });
  QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
  status = QApplication::exec();
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(f.isVisible());
}

TEST(SaveName, SaveOffersThePhotosNameAndModelBesideThePhotoThenTheNameLastChosenForThatPicture) {
  MainWindowTest t;
  TForm1& f = t.form();
  const std::string photo = t.WritePhoto("photo 1.jpg", 640, 480);
  const QString folder = QString::fromStdString(t.dir().path().string());
  auto& offered = t.saveDialog().selected;

  t.ClickLoad(photo);
  t.ClickTransform();
  t.ClickSave(t.dir().File("mine.jpg"));
  EXPECT_EQ(offered, std::vector<QString>{folder + "/photo 1-Hitachi P300.jpg"});

  // The same picture again: the dialog opens with the name chosen for it.
  t.ClickSave(t.dir().File("mine.jpg"));
  EXPECT_EQ(offered.size(), 1u);

  // A picture for another phone has a name of its own.
  f.ComboBox1->setEditText("Siemens");
  t.ClickTransform();
  t.ClickSave(t.dir().File("x.jpg"));
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[1], folder + "/photo 1-Siemens.jpg");

  // A new load has produced nothing yet: nothing is suggested for it.
  t.ClickLoad(t.WritePhoto("second.jpg", 500, 400));
  t.ClickSave(t.dir().File("y.jpg"));
  EXPECT_EQ(offered.size(), 2u);
  ASSERT_EQ(t.errors().shown.size(), 1u);
  EXPECT_TRUE(t.errors().shown[0].text.startsWith("There is no produced picture to save"));
  EXPECT_EQ(t.saveDialog().opened, 4);
}

TEST(ErrorBoxWords, TheBoxNamesTheFileAndATransformAfterAFailedLoadSaysWhyItFailed) {
  MainWindowTest t;
  const std::string garbage = t.WriteGarbage("garbage.jpg");
  const std::string missing = t.dir().File("missing.jpg");
  t.ClickLoad(garbage);
  t.ClickLoad(missing);
  t.ClickLoadCancelled();  // enables Transform
  t.ClickTransform();

  const auto& shown = t.errors().shown;
  ASSERT_EQ(shown.size(), 3u);
  const QString title = ui::ApplicationTitle(QCoreApplication::applicationFilePath());
  for (const ShownError& e : shown) EXPECT_EQ(e.title, title);

  // The message stays as it always was; the file is named in front of the cause.
  EXPECT_TRUE(QRegularExpression("^Erreur JPEG #[0-9]+\\.$").match(shown[0].text).hasMatch());
  EXPECT_EQ(shown[0].cause.toStdString(),
            garbage +
                ": this file is not a photo that Fenmora reads (JPEG, HEIF, PNG, WebP); libjpeg says: Not a "
                "JPEG file: starts with 0x6e 0x6f");
  // A message that names the file already keeps its cause as it is.
  EXPECT_EQ(shown[1].text.toStdString(), "Impossible d'ouvrir le fichier " + missing + ".");
  EXPECT_EQ(shown[1].cause.toStdString(), std::strerror(ENOENT));

  EXPECT_EQ(shown[2].text, QString::fromUtf8("Opération en virgule flottante incorrecte."));
  EXPECT_EQ(shown[2].cause.toStdString(), missing + ": no photo is loaded: the last load failed");
}

// Whatever made the load fail, Create then says that no photo is loaded and names the file, keeping the
// message the photo's bytes give.
TEST(ErrorBoxWords, CreateAfterAnyFailedLoadNamesTheFileAndSaysTheLastLoadFailed) {
  struct Row {
    const char* name;
    std::function<std::string(MainWindowTest&)> write;  // the file the load fails on
    const char* message;                                // the start of Create's message
  };
  const std::vector<Row> rows = {
      {"a missing file", [](MainWindowTest& t) { return t.dir().File("missing.jpg"); },
       "Opération en virgule flottante incorrecte"},
      {"no photo", [](MainWindowTest& t) { return t.WriteGarbage("notes.jpg"); },
       "Opération en virgule flottante incorrecte"},
      {"an empty file",
       [](MainWindowTest& t) {
         WriteBytes(t.dir().File("empty.jpg"), {});
         return t.dir().File("empty.jpg");
       },
       "Opération en virgule flottante incorrecte"},
      {"a JPEG cut after 3000 bytes",
       [](MainWindowTest& t) {
         const std::string path = t.WritePhoto("cut.jpg", 1600, 1200);
         std::vector<uint8_t> bytes = ReadBytes(path);
         bytes.resize(3000);
         WriteBytes(path, bytes);
         return path;
       },
       "The JPEG file is too small"},
  };
  for (const bool smooth : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (smooth ? ", smooth" : ""));
      MainWindowTest t;
      t.form().Smoothpicture1->setChecked(smooth);
      t.ClickLoad(t.WritePhoto("good.jpg", 64, 48));
      const std::string failing = row.write(t);
      t.ClickLoad(failing);
      t.ClickTransform();
      t.form().Smoothpicture1->setChecked(false);
      const auto& shown = t.errors().shown;
      ASSERT_EQ(shown.size(), 2u) << "the load failed, then Create";
      EXPECT_TRUE(shown[1].text.startsWith(QString::fromUtf8(row.message))) << shown[1].text.toStdString();
      EXPECT_EQ(shown[1].cause.toStdString(), failing + ": no photo is loaded: the last load failed");
    }
  }
}

}  // namespace
}  // namespace fenmora::test_support
