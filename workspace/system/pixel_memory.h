#pragma once

#include <cstddef>
#include <cstdint>

#include "workspace/system/memory_budget.h"

namespace fenmora {

// How pixel memory is asked of the kernel. Both are on in the program; tests and benchmarks switch them off
// to prove that they keep every pixel and to measure what they gain.
struct PageLevers {
  // Pages mapped ready for writing in one call (MADV_POPULATE_WRITE) instead of one fault at a time.
  bool populateWrite = true;
  // Large blocks asked for as transparent huge pages.
  bool hugePages = true;
};

// One block of pixel memory, mapped straight from the kernel. Fresh pages read as zero and cost nothing until
// written; large blocks are 2 MB aligned and asked for as huge pages, which makes the first write to a
// photo-sized raster several times cheaper than with 4 KB pages.
class PixelMemory {
 public:
  // Throws Error("Mémoire insuffisante") when the block is larger than MemoryBudget().
  explicit PixelMemory(std::size_t size, PageLevers levers = {});
  ~PixelMemory();
  PixelMemory(const PixelMemory&) = delete;
  PixelMemory& operator=(const PixelMemory&) = delete;

  uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  void* mapping_ = nullptr;
  std::size_t mappingSize_ = 0;
};

// Maps every page of [data, data + size) ready for writing, in one call, before the caller writes it all.
// A page first touched by a write costs one trap into the kernel each, and on a virtual machine that trap
// alone costs more than decoding the pixels; one madvise takes the same pages for a few percent of it. The
// whole 2 MB stretches inside the block are asked for as huge pages. Contents are unchanged. Kernels before
// Linux 5.14 cannot prefault, and there the pages fault in one by one.
void PrefaultForWriting(void* data, std::size_t size, PageLevers levers = {});

}  // namespace fenmora
