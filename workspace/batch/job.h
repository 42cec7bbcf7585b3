#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/failure_text.h"
#include "workspace/batch/batch.h"

namespace fenmora::batch {

using Clock = std::chrono::steady_clock;

// A photo taken from the run's list, in the run's order, with its pictures: one per screen.
struct Job {
  std::size_t index = 0;
  std::string photo;
  std::vector<std::string> pictures;
  // Per screen: the earlier photo of the run that writes the same picture, if any.
  std::vector<std::optional<std::string>> takenBy;
  std::optional<FailureText> nameFailure;  // why the photo's path gives no picture name
  std::vector<std::size_t> open;           // the screens whose outcome is not told yet
  Clock::time_point start;
};

// A picture made and waiting to be written.
struct MadePicture {
  Job job;
  std::size_t screen = 0;
  std::vector<uint8_t> bytes;
  std::string warning;
  bool fromThumbnail = false;
  int32_t width = 0;
  int32_t height = 0;
};

inline PhotoOutcome OutcomeOf(const Job& job, std::size_t screen, PhotoStatus status) {
  PhotoOutcome outcome;
  outcome.index = job.index;
  outcome.photo = job.photo;
  outcome.picture = job.pictures[screen];
  outcome.screenIndex = screen;
  outcome.status = status;
  outcome.saved = status == PhotoStatus::Saved;
  if (status != PhotoStatus::NotStarted)
    outcome.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - job.start).count();
  return outcome;
}

inline PhotoOutcome Failed(const Job& job, std::size_t screen, FailureText failure) {
  PhotoOutcome outcome = OutcomeOf(job, screen, PhotoStatus::Failed);
  outcome.message = std::move(failure.message);
  outcome.cause = std::move(failure.cause);
  return outcome;
}

}  // namespace fenmora::batch
