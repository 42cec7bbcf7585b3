#include "workspace/system/pixel_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/error.h"
#include "base/messages.h"

// Under AddressSanitizer pixels come from the heap instead, so that a write past a raster's end is reported
// rather than landing unseen in the slack of a page-rounded mapping, and a raster never freed shows as a
// leak.
#if defined(__SANITIZE_ADDRESS__)
#define FENMORA_PIXELS_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FENMORA_PIXELS_ON_HEAP 1
#endif
#endif

namespace fenmora {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
}  // namespace

void PrefaultForWriting(void* data, std::size_t size, PageLevers levers) {
  if (size == 0) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const auto end = begin + size;
  // The whole huge pages inside the block take no memory beyond the block; fewer, larger pages are quicker
  // to map and cover more of it per TLB entry.
  const auto hugeBegin = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const auto hugeEnd = end & ~(kHugePage - 1);
  if (hugeEnd > hugeBegin && levers.hugePages)
    madvise(reinterpret_cast<void*>(hugeBegin), hugeEnd - hugeBegin, MADV_HUGEPAGE);
  if (!levers.populateWrite) return;
  // madvise takes whole pages; the pages around the ends belong to the same mapping and keep their contents.
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = begin & ~(page - 1);
  madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

PixelMemory::PixelMemory(std::size_t size, PageLevers levers) : size_(size) {
  if (size == 0) return;
  CheckMemoryFor(size);
#ifdef FENMORA_PIXELS_ON_HEAP
  data_ = static_cast<uint8_t*>(std::calloc(size, 1));
  if (!data_) throw Error(messages::kOutOfMemory);
  return;
#endif
  const bool huge = size >= kHugePage;
  mappingSize_ = huge ? size + kHugePage : size;
  mapping_ =
      mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapping_ == MAP_FAILED) {
    mapping_ = nullptr;
    throw Error(messages::kOutOfMemory);
  }
  auto address = reinterpret_cast<std::uintptr_t>(mapping_);
  if (huge) {
    address = (address + kHugePage - 1) & ~(kHugePage - 1);
    // Where the kernel has no transparent huge pages this fails and ordinary pages serve.
    if (levers.hugePages) madvise(reinterpret_cast<void*>(address), size, MADV_HUGEPAGE);
  }
  data_ = reinterpret_cast<uint8_t*>(address);
}

PixelMemory::~PixelMemory() {
#ifdef FENMORA_PIXELS_ON_HEAP
  std::free(data_);
#endif
  if (mapping_) munmap(mapping_, mappingSize_);
}

}  // namespace fenmora
