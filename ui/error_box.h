#pragma once

#include <QString>

class QWidget;

namespace fenmora::ui {

// Where a failed command's message goes. The program shows a message box; tests record what was shown.
// `cause` is what the library or the system said about the failure, or empty.
class ErrorBox {
 public:
  virtual ~ErrorBox() = default;
  virtual void Show(const QString& title, const QString& text, const QString& cause) = 0;
};

// A modal message box with the error icon and one OK button; the cause, when there is one, is its
// informative text under the message.
class MessageErrorBox : public ErrorBox {
 public:
  explicit MessageErrorBox(QWidget* parent) : parent_(parent) {}
  void Show(const QString& title, const QString& text, const QString& cause) override;

 private:
  QWidget* parent_;
};

// The message as the box shows it: a full stop is added when the last character sorts after ".".
QString ErrorBoxText(const QString& message);

// The application's title: the executable's file name without its folder, cut at its first ".", with every
// character after the first in lower case ("/opt/FENMORA.EXE" gives "Fenmora").
QString ApplicationTitle(const QString& executablePath);

}  // namespace fenmora::ui
