#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <filesystem>

#include "tests/ui/ui_test_support.h"
#include "ui/file_dialog.h"
#include "ui/user_settings.h"

namespace fenmora::test_support {
namespace {

using ui::QtFileDialog;

// The real Qt dialogs, driven from inside their own event loop as a person would: type a name, press the
// button.
class FileDialogTest : public ::testing::Test {
 protected:
  // The open dialog's filter is kept in the user's settings (the test run's own folder): each test starts
  // as at the first start.
  static constexpr char kFilterKey[] = "window/openFilter";
  void SetUp() override { ui::UserSettings().remove(kFilterKey); }
  void TearDown() override { ui::UserSettings().remove(kFilterKey); }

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
    // JPEG first and chosen; HEIF photos second, PNG and WebP pictures third; every photo, then every file,
    // last.
    EXPECT_EQ(d.nameFilters(),
              (QStringList{"Jpeg Files (*.jpg)", "HEIF Photos (*.heic *.heif *.hif *.avif)",
                           "PNG and WebP Pictures (*.png *.webp)",
                           "All photos (*.jpg *.jpeg *.jpe *.jfif *.heic *.heif *.hif *.avif *.png *.webp)",
                           "All files (*)"}));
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

// The open dialog opens with the filter last chosen in it, in this run and the next; with the first, JPEG,
// at the first start. The filter is chosen as a person does, with the keys in its box.
TEST_F(FileDialogTest, OpenDialogKeepsTheFilterLastChosenInIt) {
  const QStringList filters = ui::OpenDialogSettings().filters;
  const auto choose = [](QFileDialog& d, int downs) {
    auto* box = d.findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(box, nullptr);
    for (int i = 0; i < downs; ++i) QTest::keyClick(box, Qt::Key_Down);
  };
  {
    QtFileDialog open(ui::OpenDialogSettings(), nullptr);
    Run(open, [&](QFileDialog& d) {
      EXPECT_EQ(d.selectedNameFilter(), filters[0]) << "the first start";
      choose(d, 2);
      EXPECT_EQ(d.selectedNameFilter(), filters[2]);
      Press(d, QDialogButtonBox::Cancel);  // chosen, then cancelled: kept all the same
    });
    Run(open, [&](QFileDialog& d) {
      EXPECT_EQ(d.selectedNameFilter(), filters[2]) << "the same dialog again";
      choose(d, 1);
      Type(d, "photo.heic");
      Press(d, QDialogButtonBox::Open);
    });
  }
  EXPECT_EQ(ui::UserSettings().value(kFilterKey).toString(), filters[3]);
  QtFileDialog nextRun(ui::OpenDialogSettings(), nullptr);
  Run(nextRun, [&](QFileDialog& d) {
    EXPECT_EQ(d.selectedNameFilter(), filters[3]) << "the next run";
    Press(d, QDialogButtonBox::Cancel);
  });

  // A filter the dialog no longer offers is not chosen; a dialog with no key keeps nothing.
  ui::UserSettings().setValue(kFilterKey, "GIF Pictures (*.gif)");
  QtFileDialog again(ui::OpenDialogSettings(), nullptr);
  Run(again, [&](QFileDialog& d) {
    EXPECT_EQ(d.selectedNameFilter(), filters[0]);
    Press(d, QDialogButtonBox::Cancel);
  });
  ui::FileDialogSettings withoutKey = ui::OpenDialogSettings();
  withoutKey.filterKey.clear();
  ui::UserSettings().remove(kFilterKey);
  QtFileDialog forgetting(withoutKey, nullptr);
  Run(forgetting, [&](QFileDialog& d) {
    choose(d, 1);
    Press(d, QDialogButtonBox::Cancel);
  });
  EXPECT_FALSE(ui::UserSettings().contains(kFilterKey));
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

// The fault a user met: the dialog asked about and returned the file still selected in its list, not the
// name typed since. Typing "photo.jpg" selects photo.jpg in the list; after "No" the name field no longer has
// the keyboard focus (the question took it), so the list keeps that selection while "other" is typed.
TEST_F(FileDialogTest, SaveWritesTheNameInTheFieldNotAFileStillSelectedInTheList) {
  WriteBytes(dir_.File("photo.jpg"), {1, 2, 3});
  WriteBytes(dir_.File("zebra.jpg"), {4});
  QtFileDialog save(ui::SaveDialogSettings(), nullptr);
  save.SelectFile(InFolder("suggested.jpg"));
  QStringList askedAbout;
  QPointer<QTimer> waitingForAQuestion;
  const auto answerAQuestion = [&](QMessageBox::StandardButton button) {
    waitingForAQuestion = WhenModal(
        [&askedAbout, button] {
          auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
          askedAbout.push_back(box->text());
          QTest::mouseClick(box->button(button), Qt::LeftButton);
        },
        [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; });
  };

  const auto chosen = Run(save, [&](QFileDialog& d) {
    EXPECT_EQ(d.directory().absolutePath(), Folder()) << "opens where it was asked to";
    EXPECT_EQ(NameField(d)->text(), "suggested.jpg");
    Offered(d);  // the folder is listed, so that typing a name can select its file
    Type(d, "photo.jpg");
    answerAQuestion(QMessageBox::No);
    Press(d, QDialogButtonBox::Save);
    QTest::qWait(50);
    ASSERT_EQ(askedAbout.size(), 1);
    EXPECT_TRUE(askedAbout[0].startsWith("photo.jpg already exists")) << askedAbout[0].toStdString();
    ASSERT_TRUE(d.isVisible());
    d.findChild<QListView*>("listView")->setFocus();
    NameField(d)->selectAll();
    QTest::keyClicks(NameField(d), "other");
    EXPECT_EQ(NameField(d)->text(), "other");
    answerAQuestion(QMessageBox::Yes);  // as the user did when asked again
    Press(d, QDialogButtonBox::Save);
  });
  delete waitingForAQuestion.data();  // no second question came
  EXPECT_EQ(chosen.value_or("").toStdString(), InFolder("other.jpg").toStdString());
  EXPECT_EQ(askedAbout.size(), 1) << "asked again: " << askedAbout.back().toStdString();
  EXPECT_EQ(ReadBytes(dir_.File("photo.jpg")), (std::vector<uint8_t>{1, 2, 3}));
}

// A key as a person presses it: to whatever has the keyboard.
void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr) << "nothing has the keyboard";
  QTest::keyClick(focus, key, modifiers);
}

void TypeKeys(const QString& text) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr) << "nothing has the keyboard";
  QTest::keyClicks(focus, text);
}

// The name field offers the folder's names that start with what is typed, in a list that takes Enter for
// itself while it shows (a person sees it and presses Enter again): closed here, so Enter confirms.
void CloseCompletions(QFileDialog& d) {
  QCompleter* completer = d.findChild<QLineEdit*>("fileNameEdit")->completer();
  if (completer && completer->popup()->isVisible()) completer->popup()->hide();
}

// Saving with the keys alone, with no window manager (the offscreen platform has none, so nothing but the
// dialog itself gives the keyboard back after the question): the photo's own name and Enter; Enter in the
// question, whose default is No; then the name field has the keyboard with its text selected, so Ctrl+A
// and a new name replace the old one rather than being typed into the file list or after the old name.
TEST_F(FileDialogTest, KeysOnlyEnterInTheQuestionSaysNoAndTheNameFieldGetsTheKeyboardBack) {
  WriteBytes(dir_.File("keepme.jpg"), {1, 2, 3});
  WriteBytes(dir_.File("zebra.jpg"), {4});
  QtFileDialog save(ui::SaveDialogSettings(), nullptr);
  save.SelectFile(InFolder("suggested.jpg"));
  QStringList askedAbout;
  QPointer<QTimer> waiting;
  const auto chosen = Run(save, [&](QFileDialog& d) {
    // Whatever goes wrong, the dialog closes, so that a failure never leaves the test waiting.
    const auto close = qScopeGuard([&d] {
      if (d.isVisible()) d.reject();
    });
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    Offered(d);
    waiting = WhenModal(
        [&askedAbout] {
          auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
          // Whatever goes wrong, the question ends, so that a failure never leaves the test waiting.
          const auto end = qScopeGuard([box] {
            if (box->isVisible()) box->reject();
          });
          askedAbout.push_back(box->text());
          EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
          // The keyboard reaches the question once it has taken it from the dialog.
          ASSERT_TRUE(QTest::qWaitFor([box] {
            return QApplication::focusWidget() && box->isAncestorOf(QApplication::focusWidget());
          })) << "the question never got the keyboard";
          PressKey(Qt::Key_Return);
        },
        [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; });
    PressKey(Qt::Key_A, Qt::ControlModifier);
    TypeKeys("keepme.jpg");
    CloseCompletions(d);
    PressKey(Qt::Key_Return);
    QTest::qWait(50);
    ASSERT_EQ(askedAbout.size(), 1);
    ASSERT_TRUE(d.isVisible()) << "Enter in the question replaced the file";
    (void)QTest::qWaitFor([&] { return QApplication::focusWidget() == NameField(d); }, 2000);
    EXPECT_EQ(QApplication::focusWidget(), NameField(d));
    EXPECT_EQ(NameField(d)->selectedText(), "keepme.jpg");
    PressKey(Qt::Key_A, Qt::ControlModifier);
    TypeKeys("other.jpg");
    CloseCompletions(d);
    PressKey(Qt::Key_Return);
    QTest::qWait(50);
  });
  delete waiting.data();
  EXPECT_EQ(chosen.value_or("").toStdString(), InFolder("other.jpg").toStdString());
  EXPECT_EQ(ReadBytes(dir_.File("keepme.jpg")), (std::vector<uint8_t>{1, 2, 3}));
}

// A name that is a symbolic link to a missing file: saving would replace the link, so the dialog asks.
TEST_F(FileDialogTest, SaveAsksBeforeReplacingALinkThatLeadsNowhere) {
  std::filesystem::create_symlink(dir_.path() / "gone.jpg", dir_.path() / "link.jpg");
  QtFileDialog save(ui::SaveDialogSettings(), nullptr);
  QStringList askedAbout;
  QPointer<QTimer> waiting;
  const auto chosen = Run(save, [&](QFileDialog& d) {
    d.setDirectory(Folder());
    waiting = WhenModal(
        [&askedAbout] {
          auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
          askedAbout.push_back(box->text());
          QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
        },
        [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; });
    Type(d, "link");
    Press(d, QDialogButtonBox::Save);
    QTest::qWait(50);
    EXPECT_TRUE(d.isVisible()) << "the link was chosen without a question";
    Press(d, QDialogButtonBox::Cancel);
  });
  delete waiting.data();
  EXPECT_FALSE(chosen.has_value());
  ASSERT_EQ(askedAbout.size(), 1);
  EXPECT_TRUE(askedAbout[0].startsWith("link.jpg already exists")) << askedAbout[0].toStdString();
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.path() / "link.jpg"));
}

TEST_F(FileDialogTest, TypingAFoldersNameOpensIt) {
  std::filesystem::create_directory(dir_.path() / "album");
  WriteBytes(dir_.File("photo.jpg"), {1});
  QtFileDialog save(ui::SaveDialogSettings(), nullptr);
  save.SelectFile(InFolder("photo.jpg"));  // selected in the list
  const auto chosen = Run(save, [&](QFileDialog& d) {
    Type(d, "album");
    Press(d, QDialogButtonBox::Save);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.directory().absolutePath(), InFolder("album"));
    EXPECT_EQ(NameField(d)->text(), "");
    Type(d, "out");
    Press(d, QDialogButtonBox::Save);
  });
  EXPECT_EQ(chosen, InFolder("album/out.jpg"));
}

// Qt's first column sizes cut sizes, types and dates ("343…KiB", "JPE…age"): both dialogs open wide enough
// to show the name and the three columns whole.
TEST_F(FileDialogTest, BothDialogsShowNameSizeTypeAndDateWhole) {
  WriteBytes(dir_.File("IMG 0042 - beach.jpg"), std::vector<uint8_t>(351744, 0));  // 343.5 KiB
  std::filesystem::create_directory(dir_.path() / "album");
  for (const ui::FileDialogSettings& settings : {ui::OpenDialogSettings(), ui::SaveDialogSettings()}) {
    SCOPED_TRACE(settings.title.toStdString());
    QtFileDialog dialog(settings, nullptr);
    dialog.SelectFile(Folder() + "/");
    Run(dialog, [&](QFileDialog& d) {
      EXPECT_EQ(d.viewMode(), QFileDialog::Detail);
      EXPECT_EQ(d.directory().absolutePath(), Folder());
      EXPECT_EQ(NameField(d)->text(), "") << "a folder only";
      auto* view = d.findChild<QTreeView*>("treeView");
      ASSERT_NE(view, nullptr);
      const QModelIndex root = view->rootIndex();
      EXPECT_TRUE(QTest::qWaitFor([&] { return view->model()->rowCount(root) >= 2; }, 5000));
      QTest::qWait(100);  // the sizes, types and dates arrive in the background
      QHeaderView* header = view->header();
      const QFontMetrics metrics(view->font());
      int rows = 0;
      for (int row = 0; row < view->model()->rowCount(root); ++row) {
        for (int column = 0; column < 4; ++column) {
          const QString text = view->model()->index(row, column, root).data().toString();
          const int room = column == 0 ? view->iconSize().width() + 8 : 8;
          EXPECT_GE(header->sectionSize(column), metrics.horizontalAdvance(text) + room)
              << "column " << column << ": " << text.toStdString();
        }
        ++rows;
      }
      EXPECT_GE(rows, 2);
      int columns = 0;
      for (int column = 0; column < header->count(); ++column)
        if (!header->isSectionHidden(column)) columns += header->sectionSize(column);
      EXPECT_LE(columns, view->viewport()->width()) << "every column shows without scrolling";
      d.reject();
    });
  }
}

TEST(NearestFolderOf, IsTheFilesFolderOrTheNearestOneThatExists) {
  TempDir dir;
  const QString folder = QString::fromStdString(dir.path().string());
  EXPECT_EQ(ui::NearestFolderOf(folder + "/gone.jpg"), folder + "/");
  EXPECT_EQ(ui::NearestFolderOf(folder + "/no/such/folder/gone.jpg"), folder + "/");
  EXPECT_EQ(ui::NearestFolderOf("/gone.jpg"), "/");
}

TEST(TypedFileName, IsTheFileANameInTheFieldStandsFor) {
  const QString home = QDir::homePath();
  struct Row {
    const char* typed;
    const char* suffix;
    QString file;  // empty for none
  };
  const std::vector<Row> rows = {
      {"out", "jpg", "/pics/out.jpg"},
      {"out.jpg", "jpg", "/pics/out.jpg"},
      {"out.JPEG", "jpg", "/pics/out.JPEG"},
      {"out.", "jpg", "/pics/out."},  // a name with a dot keeps it as typed
      {"a.b/c", "jpg", "/pics/a.b/c.jpg"},
      {"photo", "", "/pics/photo"},
      {"/elsewhere/x", "jpg", "/elsewhere/x.jpg"},
      {"sub/x y", "jpg", "/pics/sub/x y.jpg"},
      {"~/x", "jpg", home + "/x.jpg"},
      {"", "jpg", ""},
  };
  for (const Row& row : rows) {
    const auto file = ui::TypedFileName("/pics", row.typed, row.suffix);
    EXPECT_EQ(file.value_or(QString()), row.file) << row.typed;
  }
}

TEST(SuggestedPictureName, IsThePhotosNameAndTheModelBesideThePhoto) {
  const std::vector<std::tuple<QString, QString, QString>> rows = {
      {"/album/photo.jpg", "Hitachi P300", "/album/photo-Hitachi P300.jpg"},
      {"/album/IMG 0042.HEIC", "Nokia 7650", "/album/IMG 0042-Nokia 7650.jpg"},
      {"/album/a.b.jpg", " Siemens ", "/album/a.b-Siemens.jpg"},
      {"/album/noextension", "N341i", "/album/noextension-N341i.jpg"},
      {"/album/photo.jpg", "A/B", "/album/photo-A-B.jpg"},  // never a folder of its own
      {"/album/photo.jpg", "  ", "/album/photo-phone.jpg"},
      {"/album/x-Siemens.jpg", "Siemens", "/album/x-Siemens-Siemens.jpg"},  // never the photo itself
      // A typed screen size is named as the command line writes it.
      {"/album/IMG 0042.HEIC", "1179x2556", "/album/IMG 0042-1179x2556.jpg"},
      {"/album/photo.jpg", " 1179 X 2556 ", "/album/photo-1179x2556.jpg"},
      {"/album/photo.jpg", QString::fromUtf8("1179\u00d72556"), "/album/photo-1179x2556.jpg"},
      {"/album/photo.jpg", "0240x0320", "/album/photo-240x320.jpg"},
      {"/album/photo.jpg", "1179x0", "/album/photo-1179x0.jpg"},  // not a size: the text as typed
  };
  for (const auto& [photo, model, suggested] : rows) {
    EXPECT_EQ(ui::SuggestedPictureName(photo, model), suggested) << photo.toStdString();
    EXPECT_NE(ui::SuggestedPictureName(photo, model), photo);
  }
}

TEST_F(FileDialogTest, AllPhotosOffersEveryPhotoWeReadAndAllFilesEveryFile) {
  for (const char* name :
       {"a.jpg", "b.jpeg", "C.JPE", "d.jfif", "e.heic", "f.avif", "g.png", "h.txt", "i.webp"})
    WriteBytes(dir_.File(name), {1});
  QtFileDialog open(ui::OpenDialogSettings(), nullptr);
  EXPECT_EQ(ui::PhotoExtensions(),
            (QStringList{"jpg", "jpeg", "jpe", "jfif", "heic", "heif", "hif", "avif", "png", "webp"}));
  Run(open, [&](QFileDialog& d) {
    d.setDirectory(Folder());
    d.selectNameFilter(d.nameFilters().at(3));
    EXPECT_EQ(Offered(d),
              (QStringList{"C.JPE", "a.jpg", "b.jpeg", "d.jfif", "e.heic", "f.avif", "g.png", "i.webp"}));
    d.selectNameFilter("All files (*)");
    EXPECT_EQ(Offered(d), (QStringList{"C.JPE", "a.jpg", "b.jpeg", "d.jfif", "e.heic", "f.avif", "g.png",
                                       "h.txt", "i.webp"}));
    Press(d, QDialogButtonBox::Cancel);
  });
}

}  // namespace
}  // namespace fenmora::test_support
