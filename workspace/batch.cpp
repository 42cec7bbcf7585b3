#include "workspace/batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "base/error.h"
#include "base/failure_text.h"
#include "base/messages.h"
#include "workspace/phone_picture.h"
#include "workspace/system/file_io.h"
#include "workspace/system/memory_budget.h"
#include "workspace/system/processors.h"

namespace fenmora {
namespace {

std::string FileNameOf(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithoutExtension(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

void CheckOutputFolder(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    const bool missing = errno == ENOENT || errno == ENOTDIR;
    throw Error(messages::WithFileName(
        missing ? messages::kOutputFolderMissing : messages::kOutputFolderReadOnly, folder));
  }
  if (!S_ISDIR(info.st_mode)) throw Error(messages::WithFileName(messages::kOutputFolderNotFolder, folder));
  // Also refuses a folder on a read-only file system.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    throw Error(messages::WithFileName(messages::kOutputFolderReadOnly, folder));
}

// A file as the file system knows it, whatever name reaches it.
using FileIdentity = std::pair<dev_t, ino_t>;

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

// Why each photo fails before it is read, if it does: its output name was taken by an earlier photo of the
// run, or its picture would replace one of the run's photos (through any name, a symbolic link included).
std::vector<std::optional<std::string>> Refusals(const std::vector<std::string>& photos,
                                                 const std::vector<std::string>& outputs) {
  std::set<FileIdentity> photoFiles;
  for (const std::string& photo : photos) {
    if (const auto identity = IdentityOf(photo)) photoFiles.insert(*identity);
  }
  std::vector<std::optional<std::string>> refusals(photos.size());
  std::set<std::string> claimed;
  for (std::size_t i = 0; i < photos.size(); ++i) {
    if (!claimed.insert(outputs[i]).second) {
      refusals[i] = messages::WithFileName(messages::kOutputNameTaken, outputs[i]);
    } else if (const auto identity = IdentityOf(outputs[i]); identity && photoFiles.count(*identity)) {
      refusals[i] = messages::WithFileName(messages::kOutputWouldReplacePhoto, outputs[i]);
    }
  }
  return refusals;
}

std::size_t FileSizeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size)
                                                                   : 0;
}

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

// Pictures made and waiting to be written. Writing syncs each file to disk, which mostly waits on the disk;
// writers of their own let the decoders go on with the next photos meanwhile.
class SaveQueue {
 public:
  struct Picture {
    std::size_t index = 0;
    std::vector<uint8_t> bytes;
  };

  void Push(Picture picture) {
    {
      std::lock_guard lock(mutex_);
      pictures_.push_back(std::move(picture));
    }
    ready_.notify_one();
  }
  // Waits for the next picture; false once the queue is closed and empty.
  bool Pop(Picture& picture) {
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
  std::deque<Picture> pictures_;
  bool closed_ = false;
};

// Runs one step of a photo's work: nothing when it succeeds, else what its failure tells the user.
template <typename Step>
std::optional<FailureText> Attempt(Step step) {
  try {
    step();
    return std::nullopt;
  } catch (const std::exception& failure) {
    return TextOf(failure);
  }
}

// Whether a write failed for lack of room: every later picture would fail the same way.
bool DiskIsFull(const FailureText& failure) {
  return failure.systemError == ENOSPC || failure.systemError == EDQUOT;
}

PhotoOutcome Failed(std::size_t index, FailureText failure) {
  PhotoOutcome outcome;
  outcome.index = index;
  outcome.message = std::move(failure.message);
  outcome.cause = std::move(failure.cause);
  return outcome;
}

class Batch {
 public:
  Batch(const BatchRequest& request, const BatchReport& report, const std::atomic<bool>& stop)
      : request_(request),
        report_(report),
        stop_(stop),
        target_{request.screenSize ? *request.screenSize : LookUpScreen(request.modelName), request.fill,
                request.smooth},
        gate_(request.memoryBudget ? request.memoryBudget : MemoryBudget()) {
    for (const std::string& photo : request.photos)
      outputs_.push_back(OutputFileName(request.outputFolder, photo));
    refusals_ = Refusals(request.photos, outputs_);
    progress_.total = request.photos.size();
  }

  // Whether pictures go to the save queue (with writers running) or are written by their decoder.
  void QueueSaves(bool queued) { queued_ = queued; }

  // Makes photos' pictures one after another until none is left, a stop is asked for or the disk is full.
  void MakePictures() {
    for (;;) {
      if (Stopping()) return;
      const std::size_t index = next_.fetch_add(1);
      if (index >= request_.photos.size()) return;
      std::optional<std::vector<uint8_t>> picture;
      if (auto failure = Attempt([&] { picture = MakePicture(index); })) {
        Report(Failed(index, std::move(*failure)));
      } else if (!picture) {
        return;  // given up on for a stop: it counts as not started
      } else if (queued_) {
        saves_.Push({index, std::move(*picture)});
      } else {
        WritePicture({index, std::move(*picture)});
      }
    }
  }

  // Writes queued pictures until the queue is closed and empty. Once the disk is full the pictures still
  // waiting are dropped: nothing of theirs was written, and they count as not started.
  void WriteQueuedPictures() {
    SaveQueue::Picture picture;
    while (saves_.Pop(picture)) {
      if (!diskFull_) WritePicture(std::move(picture));
    }
  }

  void CloseSaves() { saves_.Close(); }

  BatchResult Result() const {
    BatchResult result;
    result.failed = progress_.failed;
    result.saved = progress_.done - progress_.failed;
    result.notStarted = request_.photos.size() - progress_.done;
    result.diskFull = diskFull_;
    return result;
  }

 private:
  bool Stopping() const { return stop_ || diskFull_; }

  // Makes one photo's picture; nothing when a stop (or a full disk) came while it waited for its turn.
  std::optional<std::vector<uint8_t>> MakePicture(std::size_t index) {
    if (refusals_[index]) throw Error(*refusals_[index]);
    const std::string& photo = request_.photos[index];
    // Photos are let in one at a time, each once the memory it needs is free; those already let in only
    // give memory back, so the wait always ends.
    std::unique_lock admission(admission_);
    gate_.WaitForRoom(FileSizeOf(photo));
    if (Stopping()) return std::nullopt;
    PhotoFile file = ReadPhotoFile(photo);
    const std::size_t need = file.bytes.size() + PhonePictureMemory(file, target_);
    gate_.WaitForRoom(need);
    if (Stopping()) return std::nullopt;
    Reservation reservation(gate_, need);
    admission.unlock();
    return EncodePhonePicture(file, target_);
  }

  void WritePicture(SaveQueue::Picture picture) {
    auto failure = Attempt(
        [&] { WriteFileAtomically(outputs_[picture.index], picture.bytes.data(), picture.bytes.size()); });
    if (!failure) {
      PhotoOutcome saved;
      saved.index = picture.index;
      saved.saved = true;
      Report(saved);
      return;
    }
    if (DiskIsFull(*failure)) diskFull_ = true;
    Report(Failed(picture.index, std::move(*failure)));
  }

  void Report(const PhotoOutcome& outcome) {
    std::lock_guard lock(reportMutex_);
    ++progress_.done;
    if (!outcome.saved) ++progress_.failed;
    if (report_) report_(outcome, progress_);
  }

  const BatchRequest& request_;
  const BatchReport& report_;
  const std::atomic<bool>& stop_;
  std::atomic<bool> diskFull_{false};
  const PictureTarget target_;
  std::vector<std::string> outputs_;
  std::vector<std::optional<std::string>> refusals_;
  std::atomic<std::size_t> next_{0};
  std::mutex admission_;
  MemoryGate gate_;
  bool queued_ = false;
  SaveQueue saves_;
  std::mutex reportMutex_;
  BatchProgress progress_;
};

// Starts up to `count` threads running `work`; fewer when the system has no more to give.
template <typename Work>
std::vector<std::jthread> StartThreads(std::size_t count, Work work) {
  std::vector<std::jthread> threads;
  for (std::size_t i = 0; i < count; ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  return threads;
}

}  // namespace

std::string OutputFileName(const std::string& folder, const std::string& photo) {
  const std::string separator = !folder.empty() && folder.back() == '/' ? "" : "/";
  return folder + separator + WithoutExtension(FileNameOf(photo)) + ".jpg";
}

BatchResult RunBatch(const BatchRequest& request, const BatchReport& report, const std::atomic<bool>& stop) {
  CheckOutputFolder(request.outputFolder);
  Batch batch(request, report, stop);
  // One decoder per processor, this thread among them, and as many writers.
  const std::size_t decoders =
      std::min<std::size_t>(request.workers ? request.workers : ProcessorCount(), request.photos.size());
  std::vector<std::jthread> writers = StartThreads(decoders, [&batch] { batch.WriteQueuedPictures(); });
  batch.QueueSaves(!writers.empty());
  {
    std::vector<std::jthread> helpers = StartThreads(decoders - 1, [&batch] { batch.MakePictures(); });
    batch.MakePictures();
  }
  batch.CloseSaves();
  writers.clear();
  return batch.Result();
}

}  // namespace fenmora
