#include "workspace/batch/batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "base/error.h"
#include "base/failure_text.h"
#include "base/messages.h"
#include "workspace/batch/memory_gate.h"
#include "workspace/batch/output_names.h"
#include "workspace/batch/photo_queue.h"
#include "workspace/batch/save_queue.h"
#include "workspace/formats/jpeg/jpeg_decoder.h"
#include "workspace/formats/jpeg/jpeg_warnings.h"
#include "workspace/pictures/phone_picture.h"
#include "workspace/system/file_io.h"
#include "workspace/system/memory_budget.h"
#include "workspace/system/processors.h"

namespace fenmora {
namespace batch {
namespace {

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

std::size_t FileSizeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size)
                                                                   : 0;
}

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

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

class Batch {
 public:
  Batch(const BatchRequest& request, const BatchReport& report, const std::atomic<bool>& stop)
      : request_(request),
        report_(report),
        stop_(stop),
        target_{request.screenSize ? *request.screenSize : LookUpScreen(request.modelName), request.fill,
                request.smooth, request.thumbnails},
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
    made.bytes = EncodePhonePicture(file, target_, &made.fromThumbnail);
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
      saved.fromThumbnail = made.fromThumbnail;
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
}  // namespace batch

BatchResult RunBatch(const BatchRequest& request, const BatchReport& report, const std::atomic<bool>& stop) {
  batch::CheckOutputFolder(request.outputFolder);
  batch::Batch run(request, report, stop);
  // One decoder per processor, this thread among them, and as many writers; fewer for fewer photos.
  std::size_t decoders = request.workers ? request.workers : ProcessorCount();
  if (!request.morePhotos) decoders = std::max<std::size_t>(1, std::min(decoders, request.photos.size()));
  {
    std::vector<std::jthread> reader = batch::StartThreads(1, [&run] { run.ReadList(); });
    if (reader.empty()) run.ReadList();
    std::vector<std::jthread> writers = batch::StartThreads(decoders, [&run] { run.WriteQueuedPictures(); });
    run.QueueSaves(!writers.empty());
    {
      std::vector<std::jthread> helpers = batch::StartThreads(decoders - 1, [&run] { run.MakePictures(); });
      run.MakePictures();
    }
    run.CloseSaves();
  }
  run.ReportNotStarted();
  return run.Result();
}

}  // namespace fenmora
