#pragma once

#include <sys/resource.h>

#include <functional>
#include <string>

// Runs part of a test in a child process, so that what it changes about itself (its mounts, its user, its
// limits, its cgroup) goes with it, and so that a child the kernel kills shows as a failure rather than
// taking the whole test program down.
namespace fenmora::test_support {

struct ChildResult {
  bool skipped = false;
  std::string report;  // "" when all was well, else what went wrong or why it was skipped
};

// Runs `body` in a child process and returns its report. The body returns "" when all was well or what
// went wrong, or calls Skip.
ChildResult InChild(const std::function<std::string()>& body);

// Ends the child's body: the test is skipped for the reason given.
[[noreturn]] void Skip(const std::string& why);

// In a child: gives it a mount table of its own, so what it mounts disappears with it; skips when the
// machine does not allow it.
void OwnMounts();

// In a child: makes file permissions hold for it. Root reads and writes every file whatever its permissions;
// without its two capabilities that override them it is refused like anyone. Skips when they cannot go.
void ObeyFilePermissions();

// The address space this process has mapped now: the base a child adds its allowance to before it limits
// itself with RLIMIT_AS.
rlim_t MappedNow();

}  // namespace fenmora::test_support
