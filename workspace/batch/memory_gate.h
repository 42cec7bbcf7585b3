#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace fenmora::batch {

// The memory the photos in progress take together. A photo waits until its share fits beside the others',
// or until no other photo is in progress: one photo alone always runs, and meets its own memory checks.
class MemoryGate {
 public:
  explicit MemoryGate(std::size_t budget) : budget_(budget) {}

  void WaitForRoom(std::size_t bytes) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return budget_ == 0 || inUse_ == 0 || inUse_ + bytes <= budget_; });
  }
  void Take(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    inUse_ += bytes;
  }
  void Give(std::size_t bytes) {
    {
      std::lock_guard lock(mutex_);
      inUse_ -= bytes;
    }
    changed_.notify_all();
  }

 private:
  const std::size_t budget_;
  std::size_t inUse_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
};

class Reservation {
 public:
  Reservation(MemoryGate& gate, std::size_t bytes) : gate_(gate), bytes_(bytes) { gate_.Take(bytes_); }
  ~Reservation() { gate_.Give(bytes_); }
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;

 private:
  MemoryGate& gate_;
  std::size_t bytes_;
};

}  // namespace fenmora::batch
