#include "ui/error_box.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <algorithm>

namespace fenmora::ui {
namespace {

// How wide a label must be for a line of `paragraph` to run from its start through the end of the file
// path in it, so that the path is never broken (a line breaks at a blank or after a "-", and folder and
// file names have both). A path starts at a "/" that begins a word and ends where the text goes on after it
// (": " or " : "), or at the paragraph's end; 0 when there is none.
int WidthThroughPath(const QFontMetrics& metrics, const QString& paragraph) {
  qsizetype start = paragraph.startsWith(u'/') ? 0 : paragraph.indexOf(QStringLiteral(" /"));
  if (start < 0) return 0;
  qsizetype end = paragraph.size();
  for (const QString& after : {QStringLiteral(" : "), QStringLiteral(": ")}) {
    const qsizetype at = paragraph.indexOf(after, start);
    if (at >= 0) end = std::min(end, at + (after.front() == u':' ? 1 : 0));
  }
  return metrics.horizontalAdvance(paragraph.left(end));
}

int WidthThroughPaths(const QFontMetrics& metrics, const QString& text) {
  int width = 0;
  for (const QString& paragraph : text.split(u'\n'))
    width = std::max(width, WidthThroughPath(metrics, paragraph));
  return width;
}

// How wide a label must be for the longest sentence or clause of `text` (ended by ". ", "; " or the
// paragraph's end) to fit on one line, but no wider than a line of about 100 characters: a cause such as
// "<file>: this file is not a photo that Fenmora reads (JPEG, HEIF, PNG, WebP)" then reads as a sentence,
// not a column of a few words.
int WidthOfLongestSentence(const QFontMetrics& metrics, const QString& text) {
  static const QRegularExpression kSentenceEnd(QStringLiteral("(?<=[.;]) "));
  int width = 0;
  for (const QString& paragraph : text.split(u'\n'))
    for (const QString& sentence : paragraph.split(kSentenceEnd))
      width = std::max(width, metrics.horizontalAdvance(sentence));
  return std::min(width, 100 * metrics.averageCharWidth());
}

// The widest the box's text may be: Qt's message box is never wider than the screen's width less 480 pixels
// (at most 1000), or the whole width of a screen up to 1024 pixels wide; less what its icon and margins take.
int WidestText(const QWidget& box) {
  const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
  const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
  const int boxWidth = screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
  constexpr int kIconAndMargins = 120;
  return std::max(0, boxWidth - kIconAndMargins);
}

}  // namespace

void MessageErrorBox::Show(const QString& title, const QString& text, const QString& cause) {
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent_);
  box.setTextFormat(Qt::PlainText);
  box.setInformativeText(cause);
  // The informative text's label guesses its format on its own; a cause is never read as markup either.
  auto* informative = box.findChild<QLabel*>("qt_msgbox_informativelabel");
  if (informative) informative->setTextFormat(Qt::PlainText);
  // Wide enough for a file's path to stay on one line with what comes before it on that line, and for a
  // sentence to read on one line, where the screen allows: the box then breaks lines between words of the
  // message, not inside a folder's name, and never makes a column of the cause.
  auto* label = box.findChild<QLabel*>("qt_msgbox_label");
  if (label) {
    const QFontMetrics metrics = label->fontMetrics();
    const int width =
        std::min(std::max({WidthThroughPaths(metrics, text), WidthThroughPaths(metrics, cause),
                           WidthOfLongestSentence(metrics, text), WidthOfLongestSentence(metrics, cause)}),
                 WidestText(box));
    // A few pixels more for the label's rounding of the text's width.
    constexpr int kSlack = 4;
    if (width > 0) {
      label->setMinimumWidth(width + kSlack);
      if (informative) informative->setMinimumWidth(width + kSlack);
    }
  }
  box.exec();
}

QString ErrorBoxText(const QString& message) {
  if (!message.isEmpty() && message.back() > QChar(u'.')) return message + u'.';
  return message;
}

QString ApplicationTitle(const QString& executablePath) {
  QString name = QFileInfo(executablePath).fileName();
  const qsizetype dot = name.indexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  if (name.isEmpty()) return name;
  return name.front() + name.mid(1).toLower();
}

}  // namespace fenmora::ui
