#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "workspace/pixel_memory.h"

namespace fenmora {

// A file's bytes, read into memory of their own: a photo-sized file lands on huge pages, which take the read
// in a fraction of the time that ordinary pages do.
class FileBytes {
 public:
  FileBytes() = default;
  FileBytes(FileBytes&& other) noexcept
      : memory_(std::move(other.memory_)), size_(std::exchange(other.size_, 0)) {}
  FileBytes& operator=(FileBytes&& other) noexcept {
    memory_ = std::move(other.memory_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }
  const uint8_t* data() const { return memory_ ? memory_->data() : nullptr; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size_; }

 private:
  friend FileBytes ReadWholeFile(const std::string& fileName);
  std::unique_ptr<PixelMemory> memory_;
  std::size_t size_ = 0;
};

// All the bytes of a regular file. Throws Error("Impossible d'ouvrir le fichier <name>") when it cannot be
// opened or read, or is not a regular file (a folder, a pipe or a device would never end or never start),
// and Error("Mémoire insuffisante") when it is larger than the memory a picture may take.
FileBytes ReadWholeFile(const std::string& fileName);

// Replaces the file's contents with `data` so that the old contents survive any failure: the bytes go to a
// temporary file in the same folder, which is flushed to disk and renamed over the target; it takes the old
// file's permissions and, where the process may give them, its owner and group. A file with more than one
// name, or in a folder that refuses the temporary file, is written where it is instead: its new size is
// reserved before the first byte changes, so a full disk still leaves it whole. A target that is a symbolic
// link has the file it points to replaced; one the caller may not write is refused. On failure the temporary
// file is removed and Error("Impossible de créer le fichier <name>") is thrown.
void WriteFileAtomically(const std::string& fileName, const uint8_t* data, std::size_t size);

}  // namespace fenmora
