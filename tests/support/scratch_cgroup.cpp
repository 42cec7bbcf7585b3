/*
 * Makes a memory-limited cgroup below one of this process's own and removes it again. The
 * constructor tries each hierarchy in turn and keeps the first whose folder and limit both
 * succeed, so Made() must be checked before Join().
 */
#include "tests/support/scratch_cgroup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "workspace/system/memory_budget.h"

namespace fenmora::test_support {
namespace {

bool WriteText(const std::string& path, const std::string& text) {
  // Flushed before the state is read, because the kernel refuses a bad value at the write itself,
  // not when the file is opened.
  std::ofstream file(path);
  file << text << std::flush;
  return static_cast<bool>(file);
}

}  // namespace

ScratchMemoryCgroup::ScratchMemoryCgroup(uint64_t limit) {
  const auto chains = MemoryCgroupsOfThisProcess("");
  if (chains.empty()) why_ = "this process is in no mounted memory cgroup";
  for (const MemoryCgroupChain& chain : chains) {
    // The process id keeps test processes running at the same time from choosing the same folder.
    const std::string folder = chain.folders.front() + "/fenmora-test-" + std::to_string(getpid());
    if (mkdir(folder.c_str(), 0755) != 0) {
      why_ += "cannot make a cgroup in " + chain.folders.front() + ": " + std::strerror(errno) + "; ";
      continue;
    }
    // The unified hierarchy (version 2) and the older one name the limit's file differently.
    if (!WriteText(folder + (chain.unified ? "/memory.max" : "/memory.limit_in_bytes"),
                   std::to_string(limit))) {
      why_ += "cannot limit the memory of a cgroup in " + chain.folders.front() + "; ";
      rmdir(folder.c_str());
      continue;
    }
    folder_ = folder;
    return;
  }
}

ScratchMemoryCgroup::~ScratchMemoryCgroup() {
  // The kernel refuses to remove a cgroup that still holds a process, so whatever joined must have
  // ended or moved out first.
  if (!folder_.empty()) rmdir(folder_.c_str());
}

bool ScratchMemoryCgroup::Join() const {
  return WriteText(folder_ + "/cgroup.procs", std::to_string(getpid()));
}

}  // namespace fenmora::test_support
