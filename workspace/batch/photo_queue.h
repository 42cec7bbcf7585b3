#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/failure_text.h"
#include "workspace/batch/batch.h"
#include "workspace/batch/job.h"
#include "workspace/batch/output_names.h"

namespace fenmora::batch {

// A file as the file system knows it, whatever name reaches it.
using FileIdentity = std::pair<dev_t, ino_t>;

// The identity of a regular file; nothing for anything else, or when it cannot be seen.
std::optional<FileIdentity> IdentityOf(const std::string& path);

// The run's photos in order: the given ones at once, the listed ones as a reader thread reads them. The
// reader also learns every photo's file identity, so that a picture never replaces a photo of the run, even
// one named later in the list.
class PhotoQueue {
 public:
  PhotoQueue(const BatchRequest& request, const OutputNaming& naming, const std::vector<std::string>& screens)
      : request_(request), naming_(naming), screens_(screens) {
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
    Job job = NextJob();
    job.start = Clock::now();
    for (std::size_t screen = 0; screen < screens_.size() && !job.nameFailure; ++screen) {
      // The names claimed are those below the output folder, which all pictures share.
      const std::string relative = RelativePicturePath(naming_, job.photo, screens_[screen]);
      const auto [claim, claimed] = claimed_.try_emplace(relative, job.photo);
      if (!claimed) job.takenBy[screen] = claim->second;
    }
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
    while (!names_.empty()) left.push_back(NextJob());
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
  // The next name's job, with its pictures' names; called with the lock held.
  Job NextJob() {
    Job job;
    job.index = taken_++;
    job.photo = std::move(names_.front());
    names_.pop_front();
    job.pictures.resize(screens_.size());
    job.takenBy.assign(screens_.size(), std::nullopt);
    for (std::size_t screen = 0; screen < screens_.size(); ++screen) job.open.push_back(screen);
    try {
      for (std::size_t screen = 0; screen < screens_.size(); ++screen)
        job.pictures[screen] = PicturePath(naming_, job.photo, screens_[screen]);
    } catch (const std::exception& failure) {
      job.nameFailure = TextOf(failure);
    }
    return job;
  }

  void AddIdentities(std::vector<FileIdentity>& identities) {
    std::lock_guard lock(mutex_);
    identities_.insert(identities.begin(), identities.end());
    identities.clear();
  }

  static constexpr std::size_t kNamesAtOnce = 256;

  const BatchRequest& request_;
  const OutputNaming& naming_;
  const std::vector<std::string>& screens_;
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
  std::unordered_map<std::string, std::string>
      claimed_;  // the pictures' paths below the output folder: whose
};

}  // namespace fenmora::batch
