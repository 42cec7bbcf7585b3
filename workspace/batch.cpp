#include "workspace/batch.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "base/error.h"
#include "base/messages.h"
#include "workspace/file_io.h"
#include "workspace/phone_picture.h"
#include "workspace/pixel_memory.h"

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

unsigned ProcessorCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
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

class Batch {
 public:
  Batch(const BatchRequest& request, const BatchReport& report, const std::atomic<bool>& stop)
      : request_(request),
        report_(report),
        stop_(stop),
        gate_(request.memoryBudget ? request.memoryBudget : MemoryBudget()) {
    for (const std::string& photo : request.photos)
      outputs_.push_back(OutputFileName(request.outputFolder, photo));
    refusals_ = Refusals(request.photos, outputs_);
    progress_.total = request.photos.size();
  }

  // Runs photos one after another until none is left or a stop is asked for.
  void Work() {
    for (;;) {
      if (stop_) return;
      const std::size_t index = next_.fetch_add(1);
      if (index >= request_.photos.size()) return;
      PhotoOutcome outcome;
      outcome.index = index;
      try {
        // A photo given up on for a stop counts as not started.
        if (!Adapt(index)) return;
        outcome.saved = true;
      } catch (const Error& error) {
        outcome.message = error.what();
      } catch (const std::bad_alloc&) {
        outcome.message = messages::kOutOfMemory;
      } catch (const std::exception& error) {
        outcome.message = error.what();
      }
      Report(outcome);
    }
  }

  BatchResult Result() const {
    BatchResult result;
    result.failed = progress_.failed;
    result.saved = progress_.done - progress_.failed;
    result.notStarted = request_.photos.size() - progress_.done;
    return result;
  }

 private:
  // Makes and saves one photo's picture, or returns false when a stop came while it waited for its turn.
  bool Adapt(std::size_t index) {
    if (refusals_[index]) throw Error(*refusals_[index]);
    const std::string& photo = request_.photos[index];
    // Photos are let in one at a time, each once the memory it needs is free; those already let in only
    // give memory back, so the wait always ends.
    std::unique_lock admission(admission_);
    gate_.WaitForRoom(FileSizeOf(photo));
    if (stop_) return false;
    PhotoFile file = ReadPhotoFile(photo);
    const std::size_t need = file.bytes.size() + PhonePictureMemory(file, request_.modelName);
    gate_.WaitForRoom(need);
    if (stop_) return false;
    Reservation reservation(gate_, need);
    admission.unlock();

    const std::vector<uint8_t> picture = EncodePhonePicture(file, request_.modelName);
    file = {};
    WriteFileAtomically(outputs_[index], picture.data(), picture.size());
    return true;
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
  std::vector<std::string> outputs_;
  std::vector<std::optional<std::string>> refusals_;
  std::atomic<std::size_t> next_{0};
  std::mutex admission_;
  MemoryGate gate_;
  std::mutex reportMutex_;
  BatchProgress progress_;
};

}  // namespace

std::string OutputFileName(const std::string& folder, const std::string& photo) {
  const std::string separator = !folder.empty() && folder.back() == '/' ? "" : "/";
  return folder + separator + WithoutExtension(FileNameOf(photo)) + ".jpg";
}

BatchResult RunBatch(const BatchRequest& request, const BatchReport& report, const std::atomic<bool>& stop) {
  CheckOutputFolder(request.outputFolder);
  Batch batch(request, report, stop);
  const std::size_t wanted =
      std::min<std::size_t>(request.workers ? request.workers : ProcessorCount(), request.photos.size());
  std::vector<std::jthread> helpers;
  for (std::size_t i = 1; i < wanted; ++i) {
    try {
      helpers.emplace_back([&batch] { batch.Work(); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: fewer photos at once
    }
  }
  batch.Work();
  helpers.clear();
  return batch.Result();
}

}  // namespace fenmora
