/*
 * Pins down what a user sees when something fails: the message with its closing stop, the window
 * title taken from the executable's path, the modal box's content and width, and the command
 * runner that turns exceptions into boxes. The text functions are checked with tables of inputs
 * and results. The box tests register a callback with WhenModal before calling Show, inspect the
 * live QMessageBox inside it and click its button to end it; a flag read after Show proves that
 * the callback ran. The runner test uses a recording box instead, so no window opens.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <stdexcept>

#include "base/error.h"
#include "tests/ui/ui_test_support.h"
#include "ui/command_runner.h"
#include "ui/error_box.h"

namespace fenmora::test_support {
namespace {

// The last character is compared with '.', code 0x2E. A digit such as '3' (0x33), '/' (0x2F) and
// 'é' (0xE9) sort after it and get a stop; a blank (0x20), ')' (0x29), '-' (0x2D) and the stop
// itself do not. An empty message stays empty.
TEST(ErrorBox, AddsAFullStopOnlyAfterACharacterThatSortsAfterIt) {
  const std::vector<std::pair<QString, QString>> rows = {
      {"Impossible d'ouvrir le fichier /tmp/a.jpg", "Impossible d'ouvrir le fichier /tmp/a.jpg."},
      {"Erreur JPEG #53", "Erreur JPEG #53."},
      {QString::fromUtf8("Opération en virgule flottante incorrecte"),
       QString::fromUtf8("Opération en virgule flottante incorrecte.")},
      {QString::fromUtf8("Impossible de créer le fichier /tmp/é"),
       QString::fromUtf8("Impossible de créer le fichier /tmp/é.")},
      {"Impossible d'ouvrir le fichier /tmp/a.", "Impossible d'ouvrir le fichier /tmp/a."},
      {"Impossible d'ouvrir le fichier /tmp/a-", "Impossible d'ouvrir le fichier /tmp/a-"},
      {"Impossible d'ouvrir le fichier /tmp/(a)", "Impossible d'ouvrir le fichier /tmp/(a)"},
      {"ends in a blank ", "ends in a blank "},
      {"slash/", "slash/."},
      {"", ""},
  };
  for (const auto& [message, shown] : rows)
    EXPECT_EQ(ui::ErrorBoxText(message), shown) << message.toStdString();
}

// Only the last path component counts, so the dot in the folder "/a.b" cuts nothing. The first
// letter keeps its case and the rest become lower case: "FENMORA.EXE" gives "Fenmora", "fenMORA"
// gives "fenmora". A name that starts with its dot leaves an empty title.
TEST(ErrorBox, TitleIsTheExecutablesNameCutAtItsFirstDot) {
  const std::vector<std::pair<QString, QString>> rows = {
      {"/usr/bin/fenmora", "fenmora"},
      {"/opt/FENMORA.EXE", "Fenmora"},
      {"/a.b/Fen.Mora.bin", "Fen"},
      {"fenMORA", "fenmora"},
      {"/x/.hidden", ""},
  };
  for (const auto& [path, title] : rows) EXPECT_EQ(ui::ApplicationTitle(path), title) << path.toStdString();
}

TEST(ErrorBox, MessageBoxHasTheErrorIconAndOneOkButton) {
  ui::MessageErrorBox box(nullptr);
  bool checked = false;
  WhenModal([&checked] {
    auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(shown, nullptr);
    // Set only once a message box is known to be there: a failed ASSERT leaves just this lambda,
    // so the test body needs the flag to tell a real check from a callback that never ran.
    checked = true;
    EXPECT_EQ(shown->windowTitle(), "fenmora");
    EXPECT_EQ(shown->text(), "Erreur JPEG #53.");
    EXPECT_EQ(shown->textFormat(), Qt::PlainText) << "a file name is never read as markup";
    EXPECT_EQ(shown->icon(), QMessageBox::Critical);
    // ASSERT rather than EXPECT, because front() on an empty list is undefined.
    ASSERT_EQ(shown->buttons().size(), 1);
    EXPECT_EQ(shown->standardButton(shown->buttons().front()), QMessageBox::Ok);
    QTest::mouseClick(shown->buttons().front(), Qt::LeftButton);
  });
  box.Show("fenmora", "Erreur JPEG #53.", "");
  EXPECT_TRUE(checked);
}

TEST(ErrorBox, TheCauseIsTheInformativeTextUnderTheMessage) {
  ui::MessageErrorBox box(nullptr);
  bool checked = false;
  WhenModal([&checked] {
    auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(shown, nullptr);
    checked = true;
    EXPECT_EQ(shown->text(), "Erreur JPEG #53.");
    EXPECT_EQ(shown->informativeText(), "Not a JPEG file: starts with <b>0x89</b>");
    // QMessageBox gives no access to this label, so it is found by the object name Qt sets
    // internally. The <b> in the cause would turn bold if the label were left to detect rich text
    // by itself.
    auto* informative = shown->findChild<QLabel*>("qt_msgbox_informativelabel");
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText) << "a cause is never read as markup";
    EXPECT_EQ(shown->buttons().size(), 1);
    QTest::mouseClick(shown->buttons().front(), Qt::LeftButton);
  });
  box.Show("fenmora", "Erreur JPEG #53.", "Not a JPEG file: starts with <b>0x89</b>");
  EXPECT_TRUE(checked);
}

// A path of common length, with blanks and dashes in its folder and file names where a line may break.
TEST(ErrorBox, APathOfCommonLengthIsNeverBrokenAndTheBoxSaysWhatItWasGiven) {
  const QString path = "/home/camille/Pictures/Holiday 2024 - Brittany/IMG 0042 - beach at dusk.jpg";
  struct Row {
    QString text, cause;
    // Empty where that label holds no path to measure. The HEIF row stops before " : ", since a
    // break after the path is allowed.
    QString throughPathInText, throughPathInCause;  // each label's text up to the path's end
  };
  const std::vector<Row> rows = {
      {"Impossible d'ouvrir le fichier " + path + ".", "No such file or directory",
       "Impossible d'ouvrir le fichier " + path + ".", ""},
      {"Erreur JPEG #53.",
       path +
           ": this file is not a photo that Fenmora reads (JPEG, HEIF, PNG, WebP); libjpeg says: Not a JPEG "
           "file: starts with 0x68 0x65",
       "", path + ":"},
      {"Erreur HEIF dans le fichier " + path + " : Invalid input: No 'meta' box.", "",
       "Erreur HEIF dans le fichier " + path, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text.toStdString());
    ui::MessageErrorBox box(nullptr);
    bool checked = false;
    WhenModal([&] {
      auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(shown, nullptr);
      checked = true;
      EXPECT_EQ(shown->text(), row.text) << "the box says what it was given";
      EXPECT_EQ(shown->informativeText(), row.cause);
      const auto holds = [](const char* name, QMessageBox* in, const QString& line) {
        // Must come before the lookup: a box without a cause need not have an informative label at
        // all.
        if (line.isEmpty()) return;
        auto* label = in->findChild<QLabel*>(name);
        // A failure here returns from this helper alone, so the callback still reaches the click
        // that closes the box.
        ASSERT_NE(label, nullptr) << name;
        // A line that starts with the text holds it through the path's end: no break can fall inside it.
        EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(line))
            << name << " is " << label->contentsRect().width() << " pixels wide";
      };
      holds("qt_msgbox_label", shown, row.throughPathInText);
      holds("qt_msgbox_informativelabel", shown, row.throughPathInCause);
      // The upper bound to the widths above: the box may grow to keep a path whole, but with its
      // window frame it must still fit the usable screen.
      EXPECT_LE(shown->frameGeometry().width(), shown->screen()->availableGeometry().width());
      QTest::mouseClick(shown->buttons().front(), Qt::LeftButton);
    });
    box.Show("fenmora", row.text, row.cause);
    EXPECT_TRUE(checked);
  }
}

// A file that is no photo, with a short path: its cause reads as sentences, not as a column of a few words.
TEST(ErrorBox, ACauseGetsTheWidthItsLongestSentenceNeeds) {
  const QString firstSentence =
      "/tmp/notes.txt: this file is not a photo that Fenmora reads (JPEG, HEIF, PNG, WebP);";
  const QString cause = firstSentence + " libjpeg says: Not a JPEG file: starts with 0x68 0x65";
  ui::MessageErrorBox box(nullptr);
  bool checked = false;
  WhenModal([&] {
    auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(shown, nullptr);
    checked = true;
    auto* informative = shown->findChild<QLabel*>("qt_msgbox_informativelabel");
    ASSERT_NE(informative, nullptr);
    // Measured in the label's own font, so the check does not depend on which font the machine
    // has.
    const QFontMetrics metrics = informative->fontMetrics();
    EXPECT_GE(informative->contentsRect().width(), metrics.horizontalAdvance(firstSentence))
        << "the informative text is " << informative->contentsRect().width() << " pixels wide";
    // Two lines: one more than the whole cause takes on a line of its own.
    const int oneLine = informative->heightForWidth(100000);
    EXPECT_LE(informative->heightForWidth(informative->width()), oneLine + metrics.lineSpacing());
    EXPECT_LE(shown->frameGeometry().width(), shown->screen()->availableGeometry().width());
    QTest::mouseClick(shown->buttons().front(), Qt::LeftButton);
  });
  box.Show("fenmora", "Erreur JPEG #53.", cause);
  EXPECT_TRUE(checked);
}

TEST(ErrorBox, NoFailureEverLeavesACommand) {
  RecordingErrorBox box;
  // The error is thrown without a closing stop, yet the box's text below has one: the message
  // passes through the same rule as the first test's, while the cause arrives unchanged.
  ui::RunCommand(box, [] { throw Error("Erreur JPEG #53", "Not a JPEG file: starts with 0x89 0x50"); });
  // Running out of memory gets a fixed French message, whereas the runtime_error after it is shown
  // with its own what() text plus a stop.
  ui::RunCommand(box, [] { throw std::bad_alloc(); });
  ui::RunCommand(box, [] { throw std::runtime_error("not ours"); });
  bool ranOn = false;
  // A command that succeeds after three failures must run and add no box, which is why exactly
  // three are expected below.
  ui::RunCommand(box, [&ranOn] { ranOn = true; });
  ASSERT_EQ(box.shown.size(), 3u);
  EXPECT_EQ(box.shown[0].text, "Erreur JPEG #53.");
  EXPECT_EQ(box.shown[0].cause, "Not a JPEG file: starts with 0x89 0x50");
  EXPECT_EQ(box.shown[1].cause, "");
  EXPECT_EQ(box.shown[1].text, QString::fromUtf8("Mémoire insuffisante."));
  EXPECT_EQ(box.shown[2].text, "not ours.");
  EXPECT_TRUE(ranOn);
}

}  // namespace
}  // namespace fenmora::test_support
