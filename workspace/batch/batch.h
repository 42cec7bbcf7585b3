#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/failure_text.h"
#include "screens/fill_crop.h"
#include "screens/phone_screens.h"
#include "workspace/batch/output_names.h"
#include "workspace/formats/picture_file.h"

namespace fenmora {

// Photo names that come one at a time while the batch runs (a list file, standard input), so that a list of
// a million names is never held whole before the first photo starts.
class PhotoNames {
 public:
  virtual ~PhotoNames() = default;
  // Gives the next name; false once the list has ended. Throws Error when the list cannot be read on.
  virtual bool Next(std::string& name) = 0;
  // Whether Next can give a name (or the end) without waiting for more of the list.
  virtual bool Ready() const { return false; }
};

// A screen pictures are made for: a model's, or one of any size.
struct BatchScreen {
  std::string modelName;
  std::optional<ScreenBox> size;  // instead of the model's, when given
  friend bool operator==(const BatchScreen&, const BatchScreen&) = default;
};

// The screen's name in folder names and reports: the model's name, or WxH.
std::string ScreenNameOf(const BatchScreen& screen);

// Many photos turned into phone pictures at once: for each photo, the file the window would save after
// Load and Transform with the same model name (or the picture for a screen of any size, or one that fills
// the screen), written the same safe way.
struct BatchRequest {
  // The screens, at least one; by default the screen the window gives a name that is no model's. Each photo
  // is read once for all its pictures, and decoded once for all the point-sampled ones; with more than one
  // screen each screen's pictures go to a folder of its own in outputFolder, named after it, unless the name
  // template names the screen (%p).
  std::vector<BatchScreen> screens{BatchScreen{}};
  // Each picture is the screen's size, cut from the photo's largest part of the screen's shape, placed at
  // `focus` (FillCrop).
  bool fill = false;
  FillFocus focus = kCentredFocus;
  // Each picture is the smooth one (Lanczos-3 over a DCT-scaled decode) instead of point-sampled.
  bool smooth = false;
  // With `smooth`: a HEIF photo's picture comes from its stored thumbnail where one serves.
  bool thumbnails = false;
  // Every picture's file: format, quality, size limit, metadata kept. The pictures' names take its format's
  // extension (OutputNaming::extension).
  PictureFile file;
  std::string outputFolder;
  // A missing output folder is made, with the folders above it that are missing too (as mkdir -p does).
  bool makeOutputFolder = false;
  // The pictures' names (OutputNaming's template), and whether the photos' folders are kept below
  // outputFolder.
  std::string nameTemplate = "%s.jpg";
  bool parents = false;
  std::vector<std::string> photos;
  // Photos after `photos`, read while the batch runs; none when null.
  PhotoNames* morePhotos = nullptr;
  // A photo whose picture already exists is not read: its picture stays as it is and it counts as kept.
  // Pictures are only ever renamed into place whole, so one that exists is complete. A picture that another
  // process puts in place while this one makes it is never replaced: that picture fails instead.
  bool keepExisting = false;
  // Without keepExisting, a file at a picture's place is replaced only when it is a picture the run could
  // have made (a JPEG no larger than the screen); with overwrite any regular file but the run's photos is.
  bool overwrite = false;
  // Photos adapted at the same time; 0 for one per processor this program may run on.
  unsigned workers = 0;
  // The memory all photos in progress may take together; 0 for MemoryBudget() when the batch starts.
  std::size_t memoryBudget = 0;
};

enum class PhotoStatus { Saved, Failed, Kept, NotStarted };

// What became of one picture of a photo: one for each screen.
struct PhotoOutcome {
  std::size_t index = 0;        // the photo's place in the run: BatchRequest::photos, then morePhotos' names
  std::string photo;            // its name, as given
  std::string picture;          // its picture's file name
  std::string screen;           // the screen's name (ScreenNameOf)
  std::size_t screenIndex = 0;  // its place among the request's screens
  PhotoStatus status = PhotoStatus::Failed;
  bool saved = false;          // status is Saved
  std::string message;         // why the photo was not saved, in the window's words
  std::string cause;           // what the library or the system said about it, or ""
  std::string warning;         // libjpeg's first warning about a photo saved all the same, or ""
  bool fromThumbnail = false;  // saved from the photo's stored thumbnail, not its full decode
  int32_t width = 0;           // the saved picture's size
  int32_t height = 0;
  int quality = 0;        // the saved file's quality (below the one asked for under a size limit); 0 for PNG
  std::size_t bytes = 0;  // the saved file's size
  double milliseconds = 0;         // from the photo's start to its end; 0 when it was not started
  std::optional<FillFocus> focus;  // where a fill picture's part sits; none when the picture fits the screen
};

// Pictures, one per photo and screen.
struct BatchProgress {
  std::size_t done = 0;  // saved, failed or kept
  std::size_t failed = 0;
  std::size_t kept = 0;
  std::size_t total = 0;  // the pictures of the photos named so far (a list read while the batch runs grows)
};

// Pictures, one per photo and screen.
struct BatchResult {
  std::size_t saved = 0;
  std::size_t failed = 0;
  std::size_t kept = 0;
  std::size_t notStarted = 0;  // left when a stop was asked for, the disk filled up or the list failed
  bool diskFull = false;       // a picture could not be written for lack of room, and the batch stopped
  // Why the list of more photos could not be read to its end; the batch stopped there.
  std::optional<FailureText> listFailure;
  bool outputFolderMade = false;  // the output folder was missing and was made (makeOutputFolder)
};

// Told of each photo as it ends, one call at a time, from whichever thread adapted it. After a stop, each
// photo not started is told of too (status NotStarted, in the run's order), the rest of the list read for
// them; those calls do not count in `done`.
using BatchReport = std::function<void(const PhotoOutcome&, const BatchProgress&)>;

// Makes every photo's picture, several at once while the memory budget allows; a photo that fails is
// reported and the batch goes on. Photos start in the run's order, the first while later names are still
// being read. Once `stop` is true, once a picture could not be written because the disk is full (ENOSPC,
// EDQUOT), or once the list of more photos fails, no further photo starts. Those in progress finish, except
// that once `stop` is true the decodes that can be ended between bands of rows (JPEG, PNG that is not
// interlaced, WebP that is not animated) end there: their pictures are not started. Pictures already made
// are written, unless the disk is full.
// A photo fails without being read when an earlier photo of the run writes the same output name, or when its
// picture would replace one of the run's photos (known once the whole list is read: such a photo waits for
// it). Throws Error, before reading any photo, when the output folder is missing (and is not to be made, or
// cannot be), not a folder or not writable.
BatchResult RunBatch(const BatchRequest& request, const BatchReport& report, const std::atomic<bool>& stop);

}  // namespace fenmora
