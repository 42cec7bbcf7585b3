#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fenmora {

// Refuses, with Error("Mémoire insuffisante"), a block of `size` bytes larger than MemoryBudget(). Called
// before anything photo-sized is allocated, so a hostile header fails at once instead of the kernel killing
// the program half way through the allocation.
void CheckMemoryFor(std::size_t size);

// The most one picture may take now: the smallest of half the machine's available memory and half the room
// left in each memory cgroup from this process's own up to the top (a container, a systemd slice or a
// sandbox may allow far less than the machine has). Read afresh at each call. Zero when no limit at all can
// be read; a cgroup with no room left gives 1, never zero.
std::size_t MemoryBudget();

// The same, with /proc and /sys read under `root` instead of "/": tests give it a tree of their own.
std::size_t MemoryBudgetUnder(const std::string& root);

// One cgroup hierarchy with a memory controller that holds this process: its own cgroup's folder first, then
// each parent's up to the top of what is mounted.
struct MemoryCgroupChain {
  bool unified = false;  // cgroup v2 (memory.max, memory.current) rather than v1 (memory.limit_in_bytes)
  std::vector<std::string> folders;
};

// Found from /proc/self/cgroup and /proc/self/mountinfo under `root`; a hierarchy that is not mounted, or
// whose path leaves what is mounted, is left out.
std::vector<MemoryCgroupChain> MemoryCgroupsOfThisProcess(const std::string& root);

}  // namespace fenmora
