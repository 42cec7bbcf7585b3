#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Starts the real program as a script or an ssh session starts it: with no way to reach a display (DISPLAY,
// WAYLAND_DISPLAY and QT_QPA_PLATFORM left out of its environment), its standard streams where the test says.
namespace fenmora::test_support {

struct ProgramStart {
  // The program's standard input, output and error; -1 leaves it this process's own.
  int in = -1;
  int out = -1;
  int err = -1;
  std::string folder;                    // its working folder; "" for this process's
  std::vector<std::string> environment;  // NAME=VALUE entries that replace or add to this process's
  std::vector<int> ignoredSignals;       // signals it starts ignoring, as under nohup or in a script's
                                         // background job
};

struct ProgramEnd {
  int status = -1;  // the exit status, or -1 when a signal ended the program
  int signal = 0;
};

// The started program's process id, or -1 with the reason in `error`.
pid_t StartProgram(const std::string& program, std::vector<std::string> arguments, const ProgramStart& start,
                   std::string& error);

// Waits for the program to end; a status of -1 and no signal when it could not be waited for.
ProgramEnd WaitForProgram(pid_t pid);

// Waits until the process has taken `signal` (it is no longer pending) and its handler has run, so that what
// the test does next comes after the program's stop.
void WaitUntilDelivered(pid_t pid, int signal);

// What a run wrote: a whole file as text, and a text's lines without their ends.
std::string Text(const std::string& file);
std::vector<std::string> Lines(const std::string& text);

}  // namespace fenmora::test_support
