/*
 * Spawns a program with the environment, streams, folder and ignored signals a test asks for, then
 * reaps it and reads back what it wrote. A run goes from StartProgram, perhaps through
 * WaitUntilDelivered after a signal, to WaitForProgram. The wait for a signal belongs before the
 * reaping, while the pid still has its /proc entry.
 */
#include "tests/support/program_runs.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace fenmora::test_support {
namespace {

std::string NameOf(const std::string& entry) {
  return entry.substr(0, entry.find('='));
}

// Inherited entries are dropped by name before the given ones are added, so a given DISPLAY=:1
// survives although DISPLAY is among the names to drop.
std::vector<std::string> Environment(const std::vector<std::string>& given) {
  std::vector<std::string> names = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  for (const std::string& entry : given) names.push_back(NameOf(entry));
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string variable = *entry;
    if (std::find(names.begin(), names.end(), NameOf(variable)) == names.end())
      environment.push_back(variable);
  }
  environment.insert(environment.end(), given.begin(), given.end());
  return environment;
}

// The pointers lead into the strings' own buffers, so the strings must stay alive and unchanged
// while the list is used; the closing null ends it for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

pid_t StartProgram(const std::string& program, std::vector<std::string> arguments, const ProgramStart& start,
                   std::string& error) {
  arguments.insert(arguments.begin(), program);
  std::vector<std::string> environment = Environment(start.environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (start.in >= 0) posix_spawn_file_actions_adddup2(&actions, start.in, STDIN_FILENO);
  if (start.out >= 0) posix_spawn_file_actions_adddup2(&actions, start.out, STDOUT_FILENO);
  if (start.err >= 0) posix_spawn_file_actions_adddup2(&actions, start.err, STDERR_FILENO);
  if (!start.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, start.folder.c_str());
  // A signal ignored here is ignored in the program from its start: this process ignores them while it
  // starts it (the tests start programs from one thread).
  std::vector<struct sigaction> before(start.ignoredSignals.size());
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (std::size_t i = 0; i < start.ignoredSignals.size(); ++i)
    sigaction(start.ignoredSignals[i], &ignore, &before[i]);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, Pointers(arguments).data(),
                                 Pointers(environment).data());
  // Put back before the result is looked at, so that a failed start also leaves this process's
  // signal handling as it was.
  for (std::size_t i = 0; i < start.ignoredSignals.size(); ++i)
    sigaction(start.ignoredSignals[i], &before[i], nullptr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (failed != 0) {
    error = std::strerror(failed);
    return -1;
  }
  return pid;
}

ProgramEnd WaitForProgram(pid_t pid) {
  ProgramEnd end;
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return end;
  if (WIFEXITED(status)) end.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

void WaitUntilDelivered(pid_t pid, int signal) {
  // The kernel's mask holds signal n at bit n - 1: SIGTERM, 15, is 0x4000.
  const unsigned long long bit = 1ull << (signal - 1);
  // 6000 rounds of 10 ms give up after about a minute. A process already gone has no file to read,
  // so nothing counts as pending and the loop ends.
  for (int i = 0; i < 6000; ++i) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    bool pending = false;
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("ShdPnd:") || line.starts_with("SigPnd:"))
        pending = pending || (std::stoull(line.substr(7), nullptr, 16) & bit) != 0;
    }
    if (!pending) break;
    usleep(10000);
  }
  // The handler sets its flag right after it is called.
  usleep(50000);
}

std::string Text(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A closing newline adds no empty line, while an empty line in the middle is kept.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace fenmora::test_support
