#include "ui/error_box.h"

#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>

namespace fenmora::ui {

void MessageErrorBox::Show(const QString& title, const QString& text, const QString& cause) {
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent_);
  box.setTextFormat(Qt::PlainText);
  box.setInformativeText(cause);
  // The informative text's label guesses its format on its own; a cause is never read as markup either.
  if (auto* informative = box.findChild<QLabel*>("qt_msgbox_informativelabel"))
    informative->setTextFormat(Qt::PlainText);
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
