#include <QApplication>
#include <QFile>
#include <QScreen>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/terminal/command_line.h"
#include "ui/terminal/display_check.h"
#include "ui/terminal/terminal_batch.h"

namespace {

using fenmora::ui::CommandLine;

// Prints to standard output; a text that could not be written all (a full disk, a closed pipe) is a failure.
int PrintOut(const std::string& text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  return written && std::fflush(stdout) == 0 ? 0 : 1;
}

// Whether Qt has a display to open the window on. Without one its platform plugin aborts the program with
// advice about reinstalling it, so the program says what to do instead. QT_QPA_PLATFORM names a platform of
// the user's choice (offscreen, vnc, eglfs...), which Qt then reports on itself.
bool MayOpenAWindow() {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return true;
  }
  return false;
}

int RunWindow(char* programName, const std::string& fileToOpen) {
  // Qt sees the program's name only: the arguments were ours, and a file named like one of Qt's own options
  // must not become one.
  int qtArgumentCount = 1;
  char* qtArguments[] = {programName, nullptr};
  QApplication application(qtArgumentCount, qtArguments);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int displayDepth = screen ? screen->depth() : 24;

  fenmora::ui::TForm1 Form1(displayDepth);
  // The About dialog belongs to the main window, so it always opens over it.
  fenmora::ui::TForm2 Form2(displayDepth, &Form1);
  Form1.SetAboutBox(&Form2);
  Form1.show();
  if (!fileToOpen.empty()) Form1.OpenAtStart(QFile::decodeName(QByteArray::fromStdString(fileToOpen)));
  return application.exec();
}

}  // namespace

int main(int argc, char** argv) {
  // Past a file-size limit (ulimit -f) a write must fail like any other, so the save reports it and removes
  // its temporary file, instead of the signal ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  // The system's words for a failure (strerror) come in the user's language. Only the message texts and
  // their character set follow the locale: numbers and everything else stay as they are.
  std::setlocale(LC_MESSAGES, "");
  std::setlocale(LC_CTYPE, "");
  // The arguments decide everything before Qt starts: the terminal commands never connect to a display.
  const CommandLine command = fenmora::ui::ParseCommandLine({argv + 1, argv + argc});
  switch (command.action) {
    case CommandLine::Action::Help:
      return PrintOut(fenmora::ui::HelpText());
    case CommandLine::Action::Version:
      return PrintOut(fenmora::ui::VersionText());
    case CommandLine::Action::ListPhones:
      return PrintOut(fenmora::ui::PhoneListText());
    case CommandLine::Action::UsageError:
      std::fprintf(stderr, "fenmora: %s\n%s", command.error.c_str(), fenmora::ui::UsageText().c_str());
      return 2;
    case CommandLine::Action::Batch:
      return fenmora::ui::RunBatchInTerminal(command);
    case CommandLine::Action::Window:
      break;
  }
  if (!MayOpenAWindow()) {
    std::fputs(fenmora::ui::NoDisplayText().c_str(), stderr);
    return 1;
  }
  if (const auto display = fenmora::ui::UnreachableDisplay()) {
    std::fputs(fenmora::ui::UnreachableDisplayText(*display).c_str(), stderr);
    return 1;
  }
  return RunWindow(argv[0], command.fileToOpen);
}
