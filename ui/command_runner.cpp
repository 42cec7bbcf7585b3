#include "ui/command_runner.h"

#include <QCoreApplication>
#include <exception>

#include "base/failure_text.h"
#include "ui/error_box.h"

namespace fenmora::ui {

void RunCommand(ErrorBox& errorBox, const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& failure) {
    // Any failure, ours or not, ends this command only: it is reported rather than ending the program.
    const FailureText text = TextOf(failure);
    errorBox.Show(ApplicationTitle(QCoreApplication::applicationFilePath()),
                  ErrorBoxText(QString::fromStdString(text.message)), QString::fromStdString(text.cause));
  }
}

}  // namespace fenmora::ui
