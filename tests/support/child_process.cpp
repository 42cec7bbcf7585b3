/*
 * Runs a function in a forked child and brings its report back through a pipe, with the exit code
 * telling a skip from a result. Skip throws a ChildResult that the child's branch of InChild
 * catches, so the helpers that may skip belong inside a body given to InChild.
 */
#include "tests/support/child_process.h"

#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

namespace fenmora::test_support {
namespace {

constexpr int kSkipped = 77;

}  // namespace

ChildResult InChild(const std::function<std::string()>& body) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {false, "no pipe"};
  // Output still buffered at the fork would be copied into the child and could be printed twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return {false, "no fork"};
  if (pid == 0) {
    close(pipeFds[0]);
    int code = 0;
    std::string report;
    try {
      report = body();
    } catch (const ChildResult& skip) {
      report = skip.report;
      code = kSkipped;
    } catch (const std::exception& e) {
      report = std::string("exception: ") + e.what();
    }
    if (write(pipeFds[1], report.data(), report.size()) < 0) code = 1;
    // Leaves without running the exit handlers and static destructors inherited from the parent.
    _exit(code);
  }
  // While the parent held a write end, its read would never see the end of the report. Reading
  // comes before waitpid because a report larger than the pipe blocks the child until it is
  // drained.
  close(pipeFds[1]);
  std::string report;
  char buffer[512];
  for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, got);
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status))
    return {false, "the child was killed by signal " + std::to_string(WTERMSIG(status)) + ": " + report};
  if (!WIFEXITED(status)) return {false, "the child died: " + report};
  return {WEXITSTATUS(status) == kSkipped, report};
}

void Skip(const std::string& why) {
  throw ChildResult{true, why};
}

void OwnMounts() {
  if (unshare(CLONE_NEWNS) != 0) Skip("this process may not make a mount namespace");
  // A new namespace may still share mount events with the old one; private mounts keep the child's
  // changes from spreading back.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) Skip("cannot make mounts private");
}

void ObeyFilePermissions() {
  if (geteuid() != 0) return;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) Skip("cannot read this process's capabilities");
  for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
    data[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
  if (syscall(SYS_capset, &header, data) != 0) Skip("root cannot give up overriding file permissions");
}

rlim_t MappedNow() {
  FILE* status = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (status) {
    if (std::fscanf(status, "%lu", &pages) != 1) pages = 0;
    std::fclose(status);
  }
  return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace fenmora::test_support
