#include "workspace/batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

#include "base/error.h"
#include "base/failure_text.h"
#include "base/messages.h"
#include "workspace/jpeg/jpeg_decoder.h"
#include "workspace/jpeg/jpeg_warnings.h"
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

using Clock = std::chrono::steady_clock;

// A photo taken from the run's list, in the run's order.
struct Job {
  std::size_t index = 0;
  std::string photo;
  std::string picture;
  bool nameTaken = false;  // an earlier photo of the run writes the same picture
  Clock::time_point start;
};

// A picture made and waiting to be written.
struct MadePicture {
  Job job;
  std::vector<uint8_t> bytes;
  std::string warning;
  int32_t width = 0;
  int32_t height = 0;
};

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

PhotoOutcome OutcomeOf(const Job& job, PhotoStatus status) {
  PhotoOutcome outcome;
  outcome.index = job.index;
  outcome.photo = job.photo;
  outcome.picture = job.picture;
  outcome.status = status;
  outcome.saved = status == PhotoStatus::Saved;
  if (status != PhotoStatus::NotStarted)
    outcome.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - job.start).count();
  return outcome;
}

PhotoOutcome Failed(const Job& job, FailureText failure) {
  PhotoOutcome outcome = OutcomeOf(job, PhotoStatus::Failed);
  outcome.message = std::move(failure.message);
  outcome.cause = std::move(failure.cause);
  return outcome;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The run's photos in order: the given ones at once, the listed ones as a reader thread reads them. The
// reader also learns every photo's file identity, so that a picture never replaces a photo of the run, even
// one named later in the list.
class PhotoQueue {
 public:
  explicit PhotoQueue(const BatchRequest& request) : request_(request) {
    for (const std::string& photo : request.photos) names_.push_back(photo);
    total_ = names_.size();
  }

  // Reads the rest of the list to its end (even after a stop: the photos not started are told of), and every
  // photo's identity while no stop has come.
  void ReadList(const std::function<bool()>& stopping) {
    std::vector<FileIdentity> identities;
    for (const std::string& photo : request_.photos) {
      if (stopping()) break;
      if (const auto identity = IdentityOf(photo)) identities.push_back(*identity);
    }
    AddIdentities(identities);
    // Names go to the queue a batch at a time, so that the workers are not kept waiting for the lock, and
    // whenever the list has no more to give at once, so that none waits for names that are already read.
    std::vector<std::string> names;
    const auto hand = [&] {
      AddIdentities(identities);
      std::lock_guard lock(mutex_);
      for (std::string& name : names) names_.push_back(std::move(name));
      total_ += names.size();
      names.clear();
      changed_.notify_all();
    };
    try {
      std::string name;
      while (request_.morePhotos && request_.morePhotos->Next(name)) {
        if (!stopping()) {
          if (const auto identity = IdentityOf(name)) identities.push_back(*identity);
        }
        names.push_back(std::move(name));
        if (names.size() >= kNamesAtOnce || !request_.morePhotos->Ready()) hand();
      }
    } catch (const std::exception& failure) {
      std::lock_guard lock(mutex_);
      listFailure_ = TextOf(failure);
      failed_ = true;
    }
    hand();
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }

  // The next photo in the run's order; none once the list has ended and every photo was taken, or once
  // `stopping` says so. A stop can come from a signal, which wakes no one: the wait looks again now and then.
  std::optional<Job> Take(const std::function<bool()>& stopping) {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (stopping()) return std::nullopt;
      if (!names_.empty()) break;
      if (ended_) return std::nullopt;
      changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
    Job job;
    job.start = Clock::now();
    job.index = taken_++;
    job.photo = std::move(names_.front());
    names_.pop_front();
    const std::string name = WithoutExtension(FileNameOf(job.photo));
    job.picture = OutputFileName(request_.outputFolder, job.photo);
    job.nameTaken = !claimed_.insert(name).second;
    return job;
  }

  // Whether the file `picture` is one of the run's photos; waits for the whole list first. Nothing when a
  // stop came meanwhile.
  std::optional<bool> IsPhotoOfTheRun(const std::string& picture, const std::function<bool()>& stopping) {
    const auto identity = IdentityOf(picture);
    std::unique_lock lock(mutex_);
    while (!identitiesRead_) {
      if (stopping()) return std::nullopt;
      changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
    if (!identitiesComplete_) return std::nullopt;
    return identity && identities_.count(*identity) > 0;
  }

  // The photos never taken, in the run's order, once the list has been read to its end.
  std::deque<Job> Leftovers() {
    std::lock_guard lock(mutex_);
    std::deque<Job> left;
    while (!names_.empty()) {
      Job job;
      job.index = taken_++;
      job.photo = std::move(names_.front());
      names_.pop_front();
      job.picture = OutputFileName(request_.outputFolder, job.photo);
      left.push_back(std::move(job));
    }
    return left;
  }

  std::size_t Total() const { return total_; }
  std::optional<FailureText> ListFailure() const {
    std::lock_guard lock(mutex_);
    return listFailure_;
  }
  bool Failed() const { return failed_; }

  // Called once the reader ends for good, having read every identity (or not, after a stop).
  void IdentitiesRead(bool complete) {
    std::lock_guard lock(mutex_);
    identitiesComplete_ = complete;
    identitiesRead_ = true;
    changed_.notify_all();
  }

 private:
  void AddIdentities(std::vector<FileIdentity>& identities) {
    std::lock_guard lock(mutex_);
    identities_.insert(identities.begin(), identities.end());
    identities.clear();
  }

  static constexpr std::size_t kNamesAtOnce = 256;

  const BatchRequest& request_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> names_;
  std::atomic<std::size_t> total_{0};  // read without the lock by each report
  std::size_t taken_ = 0;
  bool ended_ = false;
  bool identitiesRead_ = false;
  bool identitiesComplete_ = false;
  std::optional<FailureText> listFailure_;
  std::atomic<bool> failed_{false};  // read without the lock: `stopping` asks it while the lock is held
  std::set<FileIdentity> identities_;
  std::unordered_set<std::string> claimed_;  // the pictures' names without the folder and extension
};

class Batch {
 public:
  Batch(const BatchRequest& request, const BatchReport& report, const std::atomic<bool>& stop)
      : request_(request),
        report_(report),
        stop_(stop),
        target_{request.screenSize ? *request.screenSize : LookUpScreen(request.modelName), request.fill,
                request.smooth},
        gate_(request.memoryBudget ? request.memoryBudget : MemoryBudget()),
        queue_(request) {}

  // Whether pictures go to the save queue (with writers running) or are written by their decoder.
  void QueueSaves(bool queued) { queued_ = queued; }

  void ReadList() {
    queue_.ReadList([this] { return Stopping(); });
    queue_.IdentitiesRead(!Stopping());
  }

  // Makes photos' pictures one after another until none is left, a stop is asked for or the disk is full.
  void MakePictures() {
    const auto stopping = [this] { return Stopping(); };
    while (std::optional<Job> job = queue_.Take(stopping)) {
      std::optional<MadePicture> made;
      if (auto failure = Attempt([&] { made = MakePicture(*job); })) {
        Report(Failed(*job, std::move(*failure)));
      } else if (!made) {
        continue;  // kept, or given up on for a stop
      } else if (queued_) {
        saves_.Push(std::move(*made));
      } else {
        WritePicture(std::move(*made));
      }
    }
  }

  // Writes queued pictures until the queue is closed and empty. Once a stop is asked for or the disk is full
  // the pictures still waiting are dropped, so that a stop comes within a job system's grace period however
  // far the decoders ran ahead of the disk: nothing of theirs was written, and they count as not started.
  void WriteQueuedPictures() {
    MadePicture made;
    while (saves_.Pop(made)) {
      if (Stopping()) {
        GiveUp(std::move(made.job));
      } else {
        WritePicture(std::move(made));
      }
    }
  }

  void CloseSaves() { saves_.Close(); }

  // Tells of every photo not started, in the run's order: those given up on, then those never taken.
  void ReportNotStarted() {
    std::sort(givenUp_.begin(), givenUp_.end(), [](const Job& a, const Job& b) { return a.index < b.index; });
    for (const Job& job : givenUp_) Report(OutcomeOf(job, PhotoStatus::NotStarted));
    for (const Job& job : queue_.Leftovers()) Report(OutcomeOf(job, PhotoStatus::NotStarted));
  }

  BatchResult Result() const {
    BatchResult result;
    result.failed = progress_.failed;
    result.kept = progress_.kept;
    result.saved = progress_.done - progress_.failed - progress_.kept;
    result.notStarted = queue_.Total() - progress_.done;
    result.diskFull = diskFull_;
    result.listFailure = queue_.ListFailure();
    return result;
  }

 private:
  bool Stopping() const { return stop_ || diskFull_ || queue_.Failed(); }

  void GiveUp(Job job) {
    std::lock_guard lock(reportMutex_);
    givenUp_.push_back(std::move(job));
  }

  // Makes one photo's picture; nothing when its picture is kept, or when a stop (or a full disk) came while
  // it waited for its turn.
  std::optional<MadePicture> MakePicture(Job& job) {
    if (job.nameTaken) throw Error(messages::WithFileName(messages::kOutputNameTaken, job.picture));
    if (IsRegularFile(job.picture)) {
      if (request_.keepExisting) {
        Report(OutcomeOf(job, PhotoStatus::Kept));
        return std::nullopt;
      }
      const std::optional<bool> photoOfTheRun =
          queue_.IsPhotoOfTheRun(job.picture, [this] { return Stopping(); });
      if (!photoOfTheRun) {
        GiveUp(std::move(job));
        return std::nullopt;
      }
      if (*photoOfTheRun)
        throw Error(messages::WithFileName(messages::kOutputWouldReplacePhoto, job.picture));
    }
    const std::string& photo = job.photo;
    // Photos are let in one at a time, each once the memory it needs is free; those already let in only
    // give memory back, so the wait always ends.
    std::unique_lock admission(admission_);
    gate_.WaitForRoom(FileSizeOf(photo));
    if (Stopping()) {
      GiveUp(std::move(job));
      return std::nullopt;
    }
    JpegWarningWatch warnings;
    PhotoFile file = ReadPhotoFile(photo);
    const std::size_t need = file.bytes.size() + PhonePictureMemory(file, target_);
    gate_.WaitForRoom(need);
    if (Stopping()) {
      GiveUp(std::move(job));
      return std::nullopt;
    }
    Reservation reservation(gate_, need);
    admission.unlock();
    MadePicture made;
    made.bytes = EncodePhonePicture(file, target_);
    const JpegHeader header = ReadJpegHeader(made.bytes.data(), made.bytes.size());
    made.width = header.width;
    made.height = header.height;
    made.warning = warnings.First();
    made.job = std::move(job);
    return made;
  }

  void WritePicture(MadePicture made) {
    auto failure =
        Attempt([&] { WriteFileAtomically(made.job.picture, made.bytes.data(), made.bytes.size()); });
    if (!failure) {
      PhotoOutcome saved = OutcomeOf(made.job, PhotoStatus::Saved);
      saved.warning = std::move(made.warning);
      saved.width = made.width;
      saved.height = made.height;
      Report(saved);
      return;
    }
    if (DiskIsFull(*failure)) diskFull_ = true;
    Report(Failed(made.job, std::move(*failure)));
  }

  void Report(const PhotoOutcome& outcome) {
    std::lock_guard lock(reportMutex_);
    if (outcome.status != PhotoStatus::NotStarted) ++progress_.done;
    if (outcome.status == PhotoStatus::Failed) ++progress_.failed;
    if (outcome.status == PhotoStatus::Kept) ++progress_.kept;
    progress_.total = queue_.Total();
    if (report_) report_(outcome, progress_);
  }

  const BatchRequest& request_;
  const BatchReport& report_;
  const std::atomic<bool>& stop_;
  std::atomic<bool> diskFull_{false};
  const PictureTarget target_;
  std::mutex admission_;
  MemoryGate gate_;
  PhotoQueue queue_;
  bool queued_ = false;
  SaveQueue saves_;
  std::mutex reportMutex_;
  BatchProgress progress_;
  std::vector<Job> givenUp_;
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
  // One decoder per processor, this thread among them, and as many writers; fewer for fewer photos.
  std::size_t decoders = request.workers ? request.workers : ProcessorCount();
  if (!request.morePhotos) decoders = std::max<std::size_t>(1, std::min(decoders, request.photos.size()));
  {
    std::vector<std::jthread> reader = StartThreads(1, [&batch] { batch.ReadList(); });
    if (reader.empty()) batch.ReadList();
    std::vector<std::jthread> writers = StartThreads(decoders, [&batch] { batch.WriteQueuedPictures(); });
    batch.QueueSaves(!writers.empty());
    {
      std::vector<std::jthread> helpers = StartThreads(decoders - 1, [&batch] { batch.MakePictures(); });
      batch.MakePictures();
    }
    batch.CloseSaves();
  }
  batch.ReportNotStarted();
  return batch.Result();
}

}  // namespace fenmora
