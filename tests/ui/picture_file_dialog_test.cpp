// Tools > "Picture file…": quality, a size limit and "Keep dates and camera" for the window's Save, set in a
// dialog as a person sets them, remembered in the user's settings (the test run's own folder, see
// ui_test_main); and the file the window saves for a choice and a name's extension is the batch's for the
// same options.
#include "ui/picture_file_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QtTest/QtTest>
#include <filesystem>

#include "tests/support/exif_blocks.h"
#include "tests/ui/ui_test_support.h"
#include "workspace/pictures/phone_picture.h"

namespace fenmora {
namespace {

using test_support::MainWindowTest;
using test_support::ReadBytes;

using test_support::UserSettings;

class PictureFileItem : public test_support::FreshSettingsTest {
 protected:
  // Opens the dialog from the Tools menu, sets what is given (the spin boxes typed into, the box clicked) and
  // presses OK, or Cancel.
  void SetInDialog(MainWindowTest& t, int quality, int kibibytes, bool keep, bool ok = true) {
    bool ran = false;
    test_support::WhenModal(
        [&] {
          ran = true;
          auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
          ASSERT_NE(dialog, nullptr);
          EXPECT_EQ(dialog->windowTitle(), "Picture file");
          auto* qualityBox = dialog->findChild<QSpinBox*>("quality");
          auto* limitBox = dialog->findChild<QSpinBox*>("sizeLimit");
          auto* keepBox = dialog->findChild<QCheckBox*>("keepMetadata");
          ASSERT_TRUE(qualityBox && limitBox && keepBox);
          qualityBox->selectAll();
          QTest::keyClicks(qualityBox, QString::number(quality));
          limitBox->selectAll();
          QTest::keyClicks(limitBox, QString::number(kibibytes));
          if (keepBox->isChecked() != keep) QTest::mouseClick(keepBox, Qt::LeftButton, {}, QPoint(2, 2));
          auto* buttons = dialog->findChild<QDialogButtonBox*>();
          QTest::mouseClick(buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
                            Qt::LeftButton);
        },
        [](QWidget* w) { return qobject_cast<QDialog*>(w) && w->objectName() == "PictureFileDialog"; });
    t.ChooseMenuItem(t.form().Tools1, t.form().Picturefile1);
    EXPECT_TRUE(ran);
  }
};

TEST_F(PictureFileItem, ChoicesAreRememberedInTheUsersSettingsOnly) {
  EXPECT_TRUE(UserSettings().fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") + '/'));
  EXPECT_EQ(ui::RememberedPictureFile(), PictureFile{}) << "the first start saves the program's own file";
  {
    MainWindowTest t;
    SetInDialog(t, 70, 100, true);
    SetInDialog(t, 20, 5, false, false);  // cancelled: nothing changes
  }
  PictureFile expected;
  expected.quality = 70;
  expected.maxBytes = 100 * 1024;
  expected.keepMetadata = true;
  EXPECT_EQ(ui::RememberedPictureFile(), expected);
  expected.format = PictureFormat::Webp;
  EXPECT_EQ(ui::PictureFileForName("/x/a.WEBP"), expected);
  expected.format = PictureFormat::Png;
  EXPECT_EQ(ui::PictureFileForName("/x/a.png"), expected);
  expected.format = PictureFormat::Jpeg;
  EXPECT_EQ(ui::PictureFileForName("/x/a.jpeg"), expected);
}

TEST_F(PictureFileItem, SaveWritesTheBatchsFileForTheChoicesAndTheNamesExtension) {
  MainWindowTest t;
  ui::TForm1& f = t.form();
  test_support::JpegFixture fixture;
  fixture.width = 640;
  fixture.height = 480;
  const std::string photo = t.dir().File("photo.jpg");
  test_support::WriteBytes(
      photo, test_support::WithApp1(test_support::MakeJpeg(fixture), test_support::CameraExif(false)));
  t.ClickLoad(photo);
  const char* const model = "Sony Ericsson z1010";
  f.ComboBox1->setCurrentText(model);
  t.ChooseMenuItem(f.Tools1, f.Transformpicturetocurrentphone1);
  const PhotoFile read = ReadPhotoFile(photo);
  const PictureTarget target{LookUpScreen(model)};

  // The defaults: the program's own file, whatever else was saved before.
  const std::string plain = t.dir().File("plain.jpg");
  t.ClickSave(plain);
  EXPECT_EQ(ReadBytes(plain), EncodePhonePicture(read, target));

  struct Row {
    int quality, kibibytes;
    bool keep;
    const char* name;
  };
  for (const Row row : {Row{90, 0, false, "a.png"}, Row{60, 0, true, "b.webp"}, Row{75, 2, true, "c.jpg"},
                        Row{90, 3, false, "d.webp"}, Row{90, 0, false, "e.jpg"}}) {
    SCOPED_TRACE(row.name);
    SetInDialog(t, row.quality, row.kibibytes, row.keep);
    const std::string saved = t.dir().File(row.name);
    t.ClickSave(saved);
    ASSERT_TRUE(t.errors().shown.empty());
    PictureFile file;
    file.format = PictureFormatOfName(row.name);
    file.quality = row.quality;
    file.maxBytes = static_cast<std::size_t>(row.kibibytes) * 1024;
    file.keepMetadata = row.keep;
    EXPECT_EQ(ReadBytes(saved), EncodePhonePicture(read, target, file));
  }
  EXPECT_EQ(ReadBytes(t.dir().File("e.jpg")), ReadBytes(plain)) << "back to the defaults";
}

}  // namespace
}  // namespace fenmora
