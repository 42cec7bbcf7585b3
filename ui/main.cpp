#include <QApplication>
#include <QFile>
#include <QScreen>
#include <csignal>
#include <cstdio>
#include <string>

#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/command_line.h"
#include "ui/terminal_batch.h"

namespace {

using fenmora::ui::CommandLine;

// Prints to standard output; a text that could not be written all (a full disk, a closed pipe) is a failure.
int PrintOut(const std::string& text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  return written && std::fflush(stdout) == 0 ? 0 : 1;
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
  return RunWindow(argv[0], command.fileToOpen);
}
