#include "workspace/batch/batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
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
#include "workspace/batch/picture_claims.h"
#include "workspace/batch/picture_owner.h"
#include "workspace/batch/picture_place.h"
#include "workspace/batch/save_queue.h"
#include "workspace/formats/jpeg/jpeg_warnings.h"
#include "workspace/pictures/phone_picture.h"
#include "workspace/system/file_io.h"
#include "workspace/system/memory_budget.h"
#include "workspace/system/processors.h"
#include "workspace/system/work_stop.h"

namespace fenmora {
namespace batch {
namespace {

// How long an empty file at a picture's place is watched for another run's picture, with --keep-existing.
constexpr int kLooksAtAnEmptyFile = 20;
constexpr std::chrono::milliseconds kBetweenLooks{100};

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

// Makes `folder` and the folders above it that are missing, as mkdir -p does (their mode from the umask);
// another process making one at the same time is no failure. Whether `folder` was missing.
bool MakeOutputFolder(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR)) return false;
  for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
       slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
      throw FileError(messages::kOutputFolderCannotMake, folder, errno);
  }
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
    throw FileError(messages::kOutputFolderCannotMake, folder, errno);
  return true;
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

// Whether a picture's decode was ended by a stop rather than failed.
bool WasInterrupted(const std::exception_ptr& failure) {
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const Interrupted&) {
    return true;
  } catch (...) {
    return false;
  }
}

std::vector<PictureTarget> TargetsOf(const BatchRequest& request, const std::vector<BatchScreen>& screens) {
  std::vector<PictureTarget> targets;
  for (const BatchScreen& screen : screens)
    targets.push_back({screen.size ? *screen.size : LookUpScreen(screen.modelName), request.fill,
                       request.smooth, request.thumbnails, request.focus});
  return targets;
}

std::vector<std::string> NamesOf(const std::vector<BatchScreen>& screens) {
  std::vector<std::string> names;
  for (const BatchScreen& screen : screens) names.push_back(ScreenNameOf(screen));
  return names;
}

OutputNaming NamingOf(const BatchRequest& request, std::size_t screens) {
  OutputNaming naming;
  naming.folder = request.outputFolder;
  naming.nameTemplate = request.nameTemplate;
  naming.parents = request.parents;
  naming.extension = PictureExtension(request.file.format);
  naming.screenFolders = screens > 1 && !NameTemplateNamesScreen(request.nameTemplate);
  return naming;
}

std::string FileNameOf(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// Why a photo's picture is not made when the earlier photo `other` writes it, with how to keep the two
// apart: their folders when the two have one file name, else their extensions, unless that is done already
// or the two are one photo named twice.
std::string NameTakenText(const BatchRequest& request, const Job& job, const std::string& other,
                          std::size_t screen) {
  std::string text = messages::WithFileNameAndReason(messages::kOutputNameTaken, other, job.pictures[screen]);
  if (other == job.photo) return text;  // one photo named twice: nothing to keep apart
  if (FileNameOf(other) == FileNameOf(job.photo)) {
    if (!request.parents) text += std::string(": ") + messages::kKeepFoldersApart;
  } else if (!NameTemplateHolds(request.nameTemplate, 'e')) {
    text += std::string(": ") + messages::kKeepExtensionsApart;
  }
  return text;
}

// Makes the folders between `folder` and the file `path` below it, as mkdir -p does (their mode from the
// umask); another process making one at the same time is no failure. Throws the file's "cannot create" Error.
void MakeFoldersBelow(const std::string& folder, const std::string& path) {
  for (std::size_t slash = path.find('/', folder.size() + 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
      throw FileError(messages::kCannotCreateFile, path, errno);
  }
}

class Batch {
 public:
  Batch(const BatchRequest& request, const BatchReport& report, const std::atomic<bool>& stop)
      : request_(request),
        report_(report),
        stop_(stop),
        screens_(request.screens),
        targets_(TargetsOf(request, screens_)),
        screenNames_(NamesOf(screens_)),
        naming_(NamingOf(request, screens_.size())),
        gate_(request.memoryBudget ? request.memoryBudget : MemoryBudget()),
        ignoreCase_(NamesIgnoreCase(request.outputFolder)),
        queue_(request, naming_, screenNames_, ignoreCase_),
        owners_(naming_, ignoreCase_) {}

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
      for (MadePicture& made : MakePictures(*job)) {
        if (queued_) {
          saves_.Push(std::move(made));
        } else {
          WritePicture(std::move(made));
        }
      }
    }
  }

  // Writes queued pictures until the queue is closed and empty. Pictures made before a stop are written:
  // their photo's work is done, and each is one small file. Once the disk is full the pictures still waiting
  // are dropped: nothing of theirs was written, and they count as not started.
  void WriteQueuedPictures() {
    MadePicture made;
    while (saves_.Pop(made)) {
      if (diskFull_) {
        made.job.open = {made.screen};
        GiveUp(std::move(made.job));
      } else {
        WritePicture(std::move(made));
      }
    }
  }

  void CloseSaves() { saves_.Close(); }

  // Tells of every picture not started, in the run's order: those given up on, then those never taken.
  void ReportNotStarted() {
    // A photo's pictures dropped by the writers one by one come back as jobs of one screen each.
    std::sort(givenUp_.begin(), givenUp_.end(), [](const Job& a, const Job& b) {
      return std::pair(a.index, a.open.front()) < std::pair(b.index, b.open.front());
    });
    const auto tell = [this](const Job& job) {
      for (const std::size_t screen : job.open) Report(job, OutcomeOf(job, screen, PhotoStatus::NotStarted));
    };
    for (const Job& job : givenUp_) tell(job);
    for (const Job& job : queue_.Leftovers()) tell(job);
  }

  BatchResult Result() const {
    BatchResult result;
    result.failed = progress_.failed;
    result.kept = progress_.kept;
    result.saved = progress_.done - progress_.failed - progress_.kept;
    result.notStarted = queue_.Total() * screens_.size() - progress_.done;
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

  // Makes a photo's pictures, those that are neither kept nor refused, from one read of it; tells of the
  // others. Nothing when a stop (or a full disk) came while it waited for its turn: the photo is given up on.
  std::vector<MadePicture> MakePictures(Job& job) {
    std::vector<std::size_t> wanted;
    for (std::size_t i = 0; i < job.open.size(); ++i) {
      const std::size_t screen = job.open[i];
      if (job.nameFailure) {
        Report(job, Failed(job, screen, *job.nameFailure));
        continue;
      }
      const std::optional<Choice> choice = Choose(job, screen);
      if (!choice) {
        // A stop came: this picture and those not told of yet are not started.
        wanted.insert(wanted.end(), job.open.begin() + static_cast<std::ptrdiff_t>(i), job.open.end());
        job.open = wanted;
        GiveUp(std::move(job));
        return {};
      }
      if (choice->refusal) {
        Report(job, Failed(job, screen, std::move(*choice->refusal)));
      } else if (choice->kept) {
        Report(job, OutcomeOf(job, screen, PhotoStatus::Kept));
      } else {
        wanted.push_back(screen);
      }
    }
    job.open = wanted;
    if (wanted.empty()) return {};
    std::vector<MadePicture> made;
    if (auto failure = Attempt([&] { made = MakeWanted(job); })) {
      for (const std::size_t screen : job.open) Report(job, Failed(job, screen, *failure));
      return {};
    }
    return made;
  }

  // What to do with one picture of a photo before the photo is read.
  struct Choice {
    std::optional<FailureText> refusal;
    bool kept = false;
  };

  // Decides whether the picture of the job's screen is made, kept or refused, by what the run's earlier
  // photos write, which photo its name belongs to, and what its place holds. Nothing when a stop came.
  std::optional<Choice> Choose(const Job& job, std::size_t screen) {
    const auto stopping = [this] { return Stopping(); };
    const std::string& picture = job.pictures[screen];
    const auto refuse = [](const char* message, const std::string& name, const std::string& what = "") {
      return Choice{FailureText{what.empty() ? messages::WithFileName(message, name)
                                             : messages::WithFileNameAndReason(message, name, what),
                                "", 0},
                    false};
    };
    const std::optional<PictureClaims::Decision> claim = queue_.DecideClaim(job, screen, stopping);
    if (!claim) return std::nullopt;
    switch (claim->meets) {
      case PictureClaims::Meets::SameName:
        return Choice{FailureText{NameTakenText(request_, job, claim->other, screen), "", 0}, false};
      case PictureClaims::Meets::Folder:
        return refuse(messages::kOutputNameIsFolder, picture);
      case PictureClaims::Meets::InsideFile:
        return refuse(messages::kOutputInsidePicture, picture, InFolder(request_.outputFolder, claim->other));
      case PictureClaims::Meets::Nothing:
        break;
    }
    if (request_.parents) {
      if (const auto owner = owners_.OtherOwner(job.photo, screenNames_[screen], picture))
        return refuse(messages::kPictureOfAnotherPhoto, picture, *owner);
    }
    PicturePlace place = LookAtPicturePlace(picture, targets_[screen].screen, request_.file.format);
    // Another run may be putting its picture in place there: it is whole a moment later.
    for (int look = 0; request_.keepExisting && place.empty && look < kLooksAtAnEmptyFile; ++look) {
      if (Stopping()) return std::nullopt;
      std::this_thread::sleep_for(kBetweenLooks);
      place = LookAtPicturePlace(picture, targets_[screen].screen, request_.file.format);
    }
    using Kind = PicturePlace::Kind;
    if (place.kind == Kind::Nothing) return Choice{};
    if (place.kind == Kind::NotAFile) return refuse(messages::kPlaceNotAFile, picture, place.what);
    if (request_.keepExisting) {
      if (place.kind == Kind::Picture) return Choice{std::nullopt, true};
      return refuse(messages::kPlaceNotKept, picture, place.what);
    }
    if (place.kind == Kind::OtherFile && !request_.overwrite)
      return refuse(messages::kPlaceNotAPicture, picture, place.what);
    // Never one of the run's photos, whatever it looks like.
    const std::optional<bool> photoOfTheRun = queue_.IsPhotoOfTheRun(picture, stopping);
    if (!photoOfTheRun) return std::nullopt;
    if (*photoOfTheRun) return refuse(messages::kOutputWouldReplacePhoto, picture);
    return Choice{};
  }

  // Makes the pictures of the job's open screens from one read of the photo; a picture that cannot be made
  // is told of as failed. Nothing when a stop came while the photo waited for memory.
  std::vector<MadePicture> MakeWanted(Job& job) {
    const std::string& photo = job.photo;
    // Photos are let in one at a time, each once the memory it needs is free; those already let in only
    // give memory back, so the wait always ends.
    std::unique_lock admission(admission_);
    gate_.WaitForRoom(FileSizeOf(photo));
    if (Stopping()) {
      GiveUp(std::move(job));
      return {};
    }
    JpegWarningWatch warnings;
    PhotoFile file = ReadPhotoFile(photo);
    std::vector<PictureTarget> targets;
    for (const std::size_t screen : job.open) targets.push_back(targets_[screen]);
    const std::size_t need = file.bytes.size() + PhonePicturesMemory(file, targets);
    gate_.WaitForRoom(need);
    if (Stopping()) {
      GiveUp(std::move(job));
      return {};
    }
    Reservation reservation(gate_, need);
    admission.unlock();
    std::vector<MadePhonePicture> pictures;
    {
      // A stop ends the decodes that can be ended between row bands; what was made before it is kept.
      StopWorkOn stopWork(stop_);
      pictures = EncodePhonePictures(file, targets, request_.file);
    }
    const std::string warning = warnings.First();
    std::vector<MadePicture> made;
    Job interrupted = job;
    interrupted.open.clear();
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      const std::size_t screen = job.open[i];
      if (WasInterrupted(pictures[i].failure)) {
        interrupted.open.push_back(screen);
        continue;
      }
      if (auto failure = Attempt([&] {
            if (pictures[i].failure) std::rethrow_exception(pictures[i].failure);
          })) {
        Report(job, Failed(job, screen, std::move(*failure)));
        continue;
      }
      MadePicture picture;
      picture.bytes = std::move(pictures[i].bytes);
      picture.width = pictures[i].width;
      picture.height = pictures[i].height;
      picture.quality = pictures[i].quality;
      picture.warning = warning;
      picture.fromThumbnail = pictures[i].fromThumbnail;
      picture.screen = screen;
      picture.job = job;
      made.push_back(std::move(picture));
    }
    if (!interrupted.open.empty()) GiveUp(std::move(interrupted));
    return made;
  }

  void WritePicture(MadePicture made) {
    const std::string& picture = made.job.pictures[made.screen];
    auto failure = Attempt([&] {
      MakeFoldersBelow(request_.outputFolder, picture);
      // A picture that appears meanwhile is another run's: with --keep-existing it must stay as it is.
      if (request_.keepExisting) {
        WriteNewFileAtomically(picture, made.bytes.data(), made.bytes.size());
      } else {
        WriteFileAtomically(picture, made.bytes.data(), made.bytes.size());
      }
    });
    if (!failure) {
      PhotoOutcome saved = OutcomeOf(made.job, made.screen, PhotoStatus::Saved);
      saved.warning = std::move(made.warning);
      saved.fromThumbnail = made.fromThumbnail;
      saved.width = made.width;
      saved.height = made.height;
      saved.quality = made.quality;
      saved.bytes = made.bytes.size();
      Report(made.job, saved);
      return;
    }
    if (DiskIsFull(*failure)) diskFull_ = true;
    Report(made.job, Failed(made.job, made.screen, std::move(*failure)));
  }

  // Tells of the outcome of the job's picture, which then holds its name or gives it back.
  void Report(const Job& job, PhotoOutcome outcome) {
    queue_.EndClaim(job, outcome.screenIndex,
                    outcome.status == PhotoStatus::Saved || outcome.status == PhotoStatus::Kept);
    outcome.screen = screenNames_[outcome.screenIndex];
    if (request_.fill) outcome.focus = request_.focus;
    std::lock_guard lock(reportMutex_);
    if (outcome.status != PhotoStatus::NotStarted) ++progress_.done;
    if (outcome.status == PhotoStatus::Failed) ++progress_.failed;
    if (outcome.status == PhotoStatus::Kept) ++progress_.kept;
    progress_.total = queue_.Total() * screens_.size();
    if (report_) report_(outcome, progress_);
  }

  const BatchRequest& request_;
  const BatchReport& report_;
  const std::atomic<bool>& stop_;
  std::atomic<bool> diskFull_{false};
  const std::vector<BatchScreen> screens_;
  const std::vector<PictureTarget> targets_;
  const std::vector<std::string> screenNames_;
  const OutputNaming naming_;
  std::mutex admission_;
  MemoryGate gate_;
  const bool ignoreCase_;  // the output disk takes names that differ only in case for one
  PhotoQueue queue_;
  PictureOwners owners_;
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

std::string ScreenNameOf(const BatchScreen& screen) {
  if (!screen.size) return screen.modelName;
  return std::to_string(screen.size->ScreenWidth) + "x" + std::to_string(screen.size->ScreenHeight);
}

BatchResult RunBatch(const BatchRequest& request, const BatchReport& report, const std::atomic<bool>& stop) {
  const bool made = request.makeOutputFolder && batch::MakeOutputFolder(request.outputFolder);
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
  BatchResult result = run.Result();
  result.outputFolderMade = made;
  return result;
}

}  // namespace fenmora
