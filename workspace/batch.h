#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "screens/phone_screens.h"

namespace fenmora {

// Many photos turned into phone pictures at once: for each photo, the file the window would save after
// Load and Transform with the same model name (or the picture for a screen of any size, or one that fills
// the screen), written the same safe way.
struct BatchRequest {
  std::string modelName;
  // The screen's size instead of the model's, when given.
  std::optional<ScreenBox> screenSize;
  // Each picture is the screen's size, cut from the photo's largest centred part of the screen's shape.
  bool fill = false;
  // Each picture is the smooth one (Lanczos-3 over a DCT-scaled decode) instead of point-sampled.
  bool smooth = false;
  std::string outputFolder;
  std::vector<std::string> photos;
  // Photos adapted at the same time; 0 for one per processor this program may run on.
  unsigned workers = 0;
  // The memory all photos in progress may take together; 0 for MemoryBudget() when the batch starts.
  std::size_t memoryBudget = 0;
};

struct PhotoOutcome {
  std::size_t index = 0;  // in BatchRequest::photos
  bool saved = false;
  std::string message;  // why the photo was not saved, in the window's words
  std::string cause;    // what the library or the system said about it, or ""
};

struct BatchProgress {
  std::size_t done = 0;  // saved or failed
  std::size_t failed = 0;
  std::size_t total = 0;
};

struct BatchResult {
  std::size_t saved = 0;
  std::size_t failed = 0;
  std::size_t notStarted = 0;  // left when a stop was asked for or the disk filled up
  bool diskFull = false;       // a picture could not be written for lack of room, and the batch stopped
};

// Told of each photo as it ends, one call at a time, from whichever thread adapted it.
using BatchReport = std::function<void(const PhotoOutcome&, const BatchProgress&)>;

// Where a photo's picture goes: `folder`/<the photo's file name without its last extension>.jpg. A leading
// dot does not start an extension (".photo" gives ".photo.jpg").
std::string OutputFileName(const std::string& folder, const std::string& photo);

// Makes every photo's picture, several at once while the memory budget allows; a photo that fails is
// reported and the batch goes on. Once `stop` is true, or once a picture could not be written because the
// disk is full (ENOSPC, EDQUOT), no further photo starts; those in progress finish.
// A photo fails without being read when an earlier photo of the run writes the same output name, or when its
// picture would replace one of the run's photos. Throws Error, before reading any photo, when the output
// folder is missing, not a folder or not writable.
BatchResult RunBatch(const BatchRequest& request, const BatchReport& report, const std::atomic<bool>& stop);

}  // namespace fenmora
