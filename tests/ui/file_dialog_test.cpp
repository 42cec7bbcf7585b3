#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <filesystem>

#include "tests/ui/ui_test_support.h"
#include "ui/file_dialog.h"

namespace fenmora::test_support {
namespace {

using ui::QtFileDialog;

// The real Qt dialogs, driven from inside their own event loop as a person would: type a name, press the
// button.
class FileDialogTest : public ::testing::Test {
 protected:
  QString Folder() const { return QString::fromStdString(dir_.path().string()); }
  QString InFolder(const char* name) const { return QString::fromStdString(dir_.File(name)); }

  // Runs Execute with `inDialog` called once the dialog shows; `inDialog` must close it.
  std::optional<QString> Run(QtFileDialog& dialog, const std::function<void(QFileDialog&)>& inDialog) {
    bool ran = false;
    WhenModal(
        [&] {
          ran = true;
          inDialog(*qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
        },
        [](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; });
    auto result = dialog.Execute();
    EXPECT_TRUE(ran);
    return result;
  }

  static QLineEdit* NameField(QFileDialog& d) { return d.findChild<QLineEdit*>("fileNameEdit"); }

  static void Type(QFileDialog& d, const QString& name) {
    NameField(d)->clear();
    QTest::keyClicks(NameField(d), name);
  }

  static void Press(QFileDialog& d, QDialogButtonBox::StandardButton which) {
    QTest::mouseClick(d.findChild<QDialogButtonBox*>("buttonBox")->button(which), Qt::LeftButton);
  }

  // The files the dialog offers in its folder (names it greys out or hides are not offered).
  static QStringList Offered(QFileDialog& d) {
    auto* list = d.findChild<QListView*>("listView");
    auto* model = d.findChild<QFileSystemModel*>();
    QStringList names;
    const QModelIndex root = list->rootIndex();
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount(root) >= 2; }, 5000))
        << "folder not listed";
    QTest::qWait(100);  // the folder is read in the background; let every name arrive
    for (int row = 0; row < list->model()->rowCount(root); ++row) {
      const QModelIndex index = list->model()->index(row, 0, root);
      if (!(index.flags() & Qt::ItemIsEnabled)) continue;
      if (model->isDir(index)) continue;
      names.push_back(index.data().toString());
    }
    names.sort();
    return names;
  }

  TempDir dir_;
};

// The dialogs keep their history in Qt's settings: the widget tests' own go to a folder of the run's own.
TEST(TestFolders, QtsSettingsGoToATemporaryHomeNotTheUsers) {
  const QString home = QDir::homePath();
  EXPECT_TRUE(home.startsWith(QDir::tempPath() + '/')) << home.toStdString();
  for (const auto where : {QStandardPaths::GenericConfigLocation, QStandardPaths::GenericCacheLocation,
                           QStandardPaths::GenericDataLocation}) {
    const QString folder = QStandardPaths::writableLocation(where);
    EXPECT_TRUE(folder.startsWith(home + '/')) << folder.toStdString();
  }
  EXPECT_TRUE(QSettings(QSettings::UserScope, "QtProject").fileName().startsWith(home + '/'));
}

TEST_F(FileDialogTest, OpenDialogOffersJpgInAnyCaseAndTakesANameThatDoesNotExist) {
  for (const char* name : {"a.jpg", "B.JPG", "c.png", "d.jpeg", "e.heic"}) WriteBytes(dir_.File(name), {1});
  QtFileDialog open(ui::OpenDialogSettings(), nullptr);

  const auto chosen = Run(open, [&](QFileDialog& d) {
    EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptOpen);
    // JPEG first and chosen; HEIF photos are the second filter, PNG and WebP pictures the third.
    EXPECT_EQ(d.nameFilters(), (QStringList{"Jpeg Files (*.jpg)", "HEIF Photos (*.heic *.heif *.hif *.avif)",
                                            "PNG and WebP Pictures (*.png *.webp)"}));
    EXPECT_EQ(d.selectedNameFilter(), "Jpeg Files (*.jpg)");
    EXPECT_TRUE(d.defaultSuffix().isEmpty());
    EXPECT_TRUE(d.isSizeGripEnabled()) << "resizable";
    d.setDirectory(Folder());
    EXPECT_EQ(Offered(d), (QStringList{"B.JPG", "a.jpg"}));
    Type(d, "not-there.jpg");
    Press(d, QDialogButtonBox::Open);
  });
  EXPECT_EQ(chosen, InFolder("not-there.jpg"));

  // The next time it opens with that name; a cancel returns nothing and forgets nothing.
  for (int i = 0; i < 2; ++i) {
    const auto cancelled = Run(open, [&](QFileDialog& d) {
      EXPECT_EQ(NameField(d)->text(), "not-there.jpg");
      EXPECT_EQ(d.directory().absolutePath(), Folder());
      Press(d, QDialogButtonBox::Cancel);
    });
    EXPECT_FALSE(cancelled.has_value());
  }
}

TEST_F(FileDialogTest, SaveDialogAddsJpgAndAsksBeforeReplacingAFile) {
  WriteBytes(dir_.File("exists.jpg"), {1, 2, 3});
  QtFileDialog save(ui::SaveDialogSettings(), nullptr);

  const auto typedBare = Run(save, [&](QFileDialog& d) {
    EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(d.nameFilters(), QStringList{"Image Jpeg (*.jpg)"});
    EXPECT_FALSE(d.testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_TRUE(d.isSizeGripEnabled());
    d.setDirectory(Folder());
    Type(d, "out");
    Press(d, QDialogButtonBox::Save);
  });
  EXPECT_EQ(typedBare, InFolder("out.jpg"));

  int asked = 0;
  const auto replaced = Run(save, [&](QFileDialog& d) {
    EXPECT_EQ(NameField(d)->text(), "out.jpg") << "opens with the name last chosen";
    Type(d, "exists");
    const auto answer = [&](QMessageBox::StandardButton button) {
      WhenModal(
          [&asked, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ++asked;
            EXPECT_TRUE(box->text().contains("exists.jpg")) << box->text().toStdString();
            QTest::mouseClick(box->button(button), Qt::LeftButton);
          },
          [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; });
    };
    answer(QMessageBox::No);
    Press(d, QDialogButtonBox::Save);
    QTest::qWait(50);
    EXPECT_TRUE(d.isVisible()) << "declining keeps the dialog open";
    answer(QMessageBox::Yes);
    Press(d, QDialogButtonBox::Save);
  });
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(replaced, InFolder("exists.jpg"));
  EXPECT_EQ(ReadBytes(dir_.File("exists.jpg")), (std::vector<uint8_t>{1, 2, 3})) << "choosing writes nothing";
}

}  // namespace
}  // namespace fenmora::test_support
