#include <QApplication>
#include <QScreen>
#include <csignal>

#include "ui/Unit1.h"
#include "ui/Unit2.h"

int main(int argc, char** argv) {
  // Past a file-size limit (ulimit -f) a write must fail like any other, so the save reports it and removes
  // its temporary file, instead of the signal ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication application(argc, argv);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int displayDepth = screen ? screen->depth() : 24;

  fenmora::ui::TForm1 Form1(displayDepth);
  // The About dialog belongs to the main window, so it always opens over it.
  fenmora::ui::TForm2 Form2(displayDepth, &Form1);
  Form1.SetAboutBox(&Form2);
  Form1.show();
  return application.exec();
}
