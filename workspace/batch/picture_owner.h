#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "workspace/batch/output_names.h"

namespace fenmora::batch {

// A picture path as the output disk compares names: letters A to Z in lower case where it ignores case.
std::string NameKey(const std::string& path, bool ignoreCase);

// With --parents, which of the photos in one folder a picture's name belongs to when several give it
// (IMG_0002.HEIC and IMG_0002.JPG both give IMG_0002.jpg): the first in byte order of their file names.
// That is decided by the folder's files alone, so every run gives the name to the same photo however the
// photos are split between runs and machines, and a picture that is there is that photo's. Only files that
// hold a photo (by their first bytes) count, never the picture itself. Each folder is listed once a run.
class PictureOwners {
 public:
  PictureOwners(const OutputNaming& naming, bool ignoreCase) : naming_(naming), ignoreCase_(ignoreCase) {}

  // The photo beside `photo` that the name of its picture `picture` for `screen` belongs to, or nothing
  // when it belongs to `photo`.
  std::optional<std::string> OtherOwner(const std::string& photo, const std::string& screen,
                                        const std::string& picture);

 private:
  // For one folder and screen: the names of the folder's files that give one picture name, for every picture
  // name more than one gives, in byte order.
  using SharedNames = std::map<std::string, std::vector<std::string>>;

  const SharedNames& SharedNamesIn(const std::string& folder, const std::string& screen);

  const OutputNaming& naming_;
  const bool ignoreCase_;
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, SharedNames> folders_;
};

}  // namespace fenmora::batch
