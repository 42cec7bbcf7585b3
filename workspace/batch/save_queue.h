#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "workspace/batch/job.h"

namespace fenmora::batch {

// Pictures made and waiting to be written. Writing syncs each file to disk, which mostly waits on the disk;
// writers of their own let the decoders go on with the next photos meanwhile.
class SaveQueue {
 public:
  void Push(MadePicture picture) {
    {
      std::lock_guard lock(mutex_);
      pictures_.push_back(std::move(picture));
    }
    ready_.notify_one();
  }
  // Waits for the next picture; false once the queue is closed and empty.
  bool Pop(MadePicture& picture) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !pictures_.empty(); });
    if (pictures_.empty()) return false;
    picture = std::move(pictures_.front());
    pictures_.pop_front();
    return true;
  }
  void Close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<MadePicture> pictures_;
  bool closed_ = false;
};

}  // namespace fenmora::batch
