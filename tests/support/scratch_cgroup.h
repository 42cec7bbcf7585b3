#pragma once

#include <cstdint>
#include <string>

namespace fenmora::test_support {

// A memory cgroup of its own for one test, made below this process's cgroup so that every limit above still
// holds, and removed when the object goes (once no process is left in it).
class ScratchMemoryCgroup {
 public:
  explicit ScratchMemoryCgroup(uint64_t limit);
  ~ScratchMemoryCgroup();
  ScratchMemoryCgroup(const ScratchMemoryCgroup&) = delete;
  ScratchMemoryCgroup& operator=(const ScratchMemoryCgroup&) = delete;

  bool Made() const { return !folder_.empty(); }
  const std::string& WhyNot() const { return why_; }
  // Moves the calling process into the cgroup.
  bool Join() const;

 private:
  std::string folder_;
  std::string why_;
};

}  // namespace fenmora::test_support
