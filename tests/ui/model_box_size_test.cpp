// A screen size typed in the model box: that screen, saved as the batch's --size file, suggested under its
// size's name, and offered again in the model list after the models.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <optional>

#include "tests/ui/ui_test_support.h"
#include "workspace/batch/batch.h"
#include "workspace/batch/output_names.h"

namespace fenmora {
namespace {

using test_support::MainWindowTest;
using test_support::ReadBytes;

using test_support::UserSettings;

class ModelBoxSize : public test_support::FreshSettingsTest {
 protected:
};

// Types `text` in the model box as a person does: everything in it selected and replaced.
void Type(QComboBox* box, const QString& text) {
  box->lineEdit()->setFocus();
  box->lineEdit()->selectAll();
  QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
  QTest::keyClicks(box->lineEdit(), text);
}

std::vector<uint8_t> BatchFileForSize(const std::string& photo, ScreenBox size, const std::string& folder,
                                      bool smooth = false) {
  std::filesystem::create_directories(folder);
  BatchRequest request;
  request.screens = {{"", size}};
  request.smooth = smooth;
  request.outputFolder = folder;
  request.photos = {photo};
  const std::atomic<bool> noStop{false};
  RunBatch(request, {}, noStop);
  return ReadBytes(OutputFileName(folder, photo));
}

int ModelCount() {
  return static_cast<int>(PhoneModelListNames().size());
}

QStringList SizesOffered(QComboBox* box) {
  QStringList sizes;
  for (int i = ModelCount() + 1; i < box->count(); ++i) sizes.push_back(box->itemText(i));
  return sizes;
}

TEST_F(ModelBoxSize, ATypedSizeIsThatScreenAndSaveWritesTheBatchsFile) {
  MainWindowTest t;
  ui::TForm1& f = t.form();
  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  const std::string photo = t.WritePhoto("photo.jpg", 900, 600);
  t.ClickLoad(photo);
  struct Row {
    QString typed;
    ScreenBox screen;
    QString suggested;  // the save dialog's name, after the photo's "photo-"
  };
  const std::vector<Row> rows = {
      {"1179x2556", {1179, 2556}, "1179x2556"},
      {"1179 X 2556", {1179, 2556}, "1179x2556"},
      {QString::fromUtf8("1179\u00d72556"), {1179, 2556}, "1179x2556"},
      {" 240 x 320 ", {240, 320}, "240x320"},
      {"8192x1", {8192, 1}, "8192x1"},
      // Not sizes: the rule for any name that is no model's.
      {"1179x0", {128, 160}, "1179x0"},
      {"8193x100", {128, 160}, "8193x100"},
      {"1179,2556", {128, 160}, "1179,2556"},
      {"iPhone 15", {128, 160}, "iPhone 15"},
      {"Siemens", {100, 80}, "Siemens"},
  };
  int saved = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed.toStdString());
    Type(f.ComboBox1, row.typed);
    t.ClickTransform();
    ASSERT_TRUE(t.errors().shown.empty());
    EXPECT_EQ(f.ComboBox1->currentText(), row.typed) << "the typed text stays as it is";
    EXPECT_EQ(f.workspace().Screen(), row.screen);
    const std::string out = t.dir().File("saved" + std::to_string(saved++) + ".jpg");
    t.ClickSave(out);
    ASSERT_TRUE(t.errors().shown.empty());
    ASSERT_FALSE(t.saveDialog().selected.empty());
    EXPECT_EQ(t.saveDialog().selected.back().toStdString(),
              t.dir().File("photo-" + row.suggested.toStdString()) + ".jpg");
    const std::string folder = t.dir().File("batch" + std::to_string(saved));
    EXPECT_EQ(ReadBytes(out), BatchFileForSize(photo, row.screen, folder));
  }
}

// With Smooth picture ticked, a typed size saves the batch's --smooth --size file.
TEST_F(ModelBoxSize, ATypedSizeWithSmoothPictureSavesTheBatchsSmoothFile) {
  MainWindowTest t;
  ui::TForm1& f = t.form();
  const std::string photo = t.WritePhoto("photo.jpg", 1600, 1200);
  t.ClickLoad(photo);
  t.ChooseMenuItem(f.Tools1, f.Smoothpicture1);
  ASSERT_TRUE(f.Smoothpicture1->isChecked());
  f.ComboBox1->setCurrentText(QString::fromUtf8("1080 \u00d7 2400"));
  t.ClickTransform();
  const std::string out = t.dir().File("saved.jpg");
  t.ClickSave(out);
  ASSERT_TRUE(t.errors().shown.empty());
  EXPECT_EQ(ReadBytes(out), BatchFileForSize(photo, {1080, 2400}, t.dir().File("batch"), true));
}

TEST_F(ModelBoxSize, UsedSizesAreOfferedAfterTheModelsMostRecentFirst) {
  const auto names = PhoneModelListNames();
  {
    MainWindowTest t;
    ui::TForm1& f = t.form();
    QComboBox* box = f.ComboBox1;
    EXPECT_EQ(box->count(), ModelCount()) << "nothing remembered yet: no separator";
    // Typed with no photo loaded, a size makes no picture and is not remembered.
    Type(box, "640x960");
    t.ClickTransform();
    EXPECT_EQ(box->count(), ModelCount());

    t.ClickLoad(t.WritePhoto("photo.jpg", 60, 40));
    for (int i = 1; i <= 12; ++i) {
      Type(box, QString("%1 x %2").arg(100 + i).arg(200 + i));
      t.ClickTransform();
    }
    Type(box, "Siemens");  // a model's name is not a size to remember
    t.ClickTransform();
    Type(box, QString::fromUtf8("105\u00d7205"));  // used again: back to the top, once
    t.ClickTransform();
    EXPECT_EQ(box->currentText(), QString::fromUtf8("105\u00d7205"));
    EXPECT_EQ(SizesOffered(box), QStringList({"105x205", "112x212", "111x211", "110x210", "109x209",
                                              "108x208", "107x207", "106x206", "104x204", "103x203"}));
    for (int i = 0; i < ModelCount(); ++i) EXPECT_EQ(box->itemText(i).toStdString(), names[i]);
    EXPECT_EQ(box->itemData(ModelCount(), Qt::AccessibleDescriptionRole).toString(), "separator");
    EXPECT_FALSE(box->model()->flags(box->model()->index(ModelCount(), 0)) & Qt::ItemIsEnabled);

    // Chosen from the list, a size is that screen; the rows are rebuilt without changing the box's text.
    box->setCurrentIndex(ModelCount() + 3);
    ASSERT_EQ(box->currentText(), "111x211");
    t.ClickTransform();
    EXPECT_EQ(f.workspace().Screen(), (ScreenBox{111, 211}));
    EXPECT_EQ(box->currentText(), "111x211");
    EXPECT_EQ(SizesOffered(box).front(), "111x211");
  }
  // The next run offers them again; a hand-edited entry that is no size is left out.
  QStringList stored = UserSettings().value("window/recentScreenSizes").toStringList();
  ASSERT_EQ(stored.size(), 10);
  stored.insert(1, "not a size");
  UserSettings().setValue("window/recentScreenSizes", stored);
  MainWindowTest t;
  EXPECT_EQ(SizesOffered(t.form().ComboBox1).size(), 10);
  EXPECT_EQ(SizesOffered(t.form().ComboBox1).front(), "111x211");
  EXPECT_EQ(t.form().ComboBox1->currentText(), "Hitachi P300") << "the starting text is unchanged";
}

}  // namespace
}  // namespace fenmora
