#include "ui/command_runner.h"

#include <QCoreApplication>
#include <new>

#include "base/error.h"
#include "base/messages.h"
#include "ui/error_box.h"

namespace fenmora::ui {
namespace {

void ShowFailure(ErrorBox& errorBox, const char* utf8Message) {
  errorBox.Show(ApplicationTitle(QCoreApplication::applicationFilePath()),
                ErrorBoxText(QString::fromUtf8(utf8Message)));
}

}  // namespace

void RunCommand(ErrorBox& errorBox, const std::function<void()>& command) {
  try {
    command();
  } catch (const Error& error) {
    ShowFailure(errorBox, error.what());
  } catch (const std::bad_alloc&) {
    ShowFailure(errorBox, messages::kOutOfMemory);
  } catch (const std::exception& error) {
    // Not one of ours, but still a failure of this command only: report it rather than end the program.
    ShowFailure(errorBox, error.what());
  }
}

}  // namespace fenmora::ui
