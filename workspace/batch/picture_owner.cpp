/*
 * Finds whether a picture's name belongs to an earlier photo of the same folder. OtherOwner splits
 * the photo's path and, under the mutex, asks SharedNamesIn for the folder's colliding names,
 * which are listed on the first request and then kept. It copies out the candidates that sort
 * before the photo and opens them only after the lock is released, so slow file reads do not hold
 * up other threads.
 */
#include "workspace/batch/picture_owner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "workspace/formats/photo_format.h"

namespace fenmora::batch {
namespace {

// The photo's folder as its path names it ("" for the working folder, else ending with a slash), and its
// file name.
std::pair<std::string, std::string> SplitPath(const std::string& photo) {
  const auto slash = photo.rfind('/');
  if (slash == std::string::npos) return {"", photo};
  return {photo.substr(0, slash + 1), photo.substr(slash + 1)};
}

bool HoldsAPhoto(const std::string& path) {
  // The folder may hold anything: without O_NONBLOCK, opening a named pipe that has no writer
  // would wait for one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info {};
  uint8_t head[kPhotoSniffBytes];
  ssize_t got = -1;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) got = ::read(fd, head, sizeof head);
  ::close(fd);
  return got > 0 && SniffPhotoFormat(head, static_cast<std::size_t>(got)) != PhotoFormat::Unknown;
}

// Compares device and inode, so a link or another spelling of the path still matches; when either
// file is missing the answer is false.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace

std::string NameKey(const std::string& path, bool ignoreCase) {
  if (!ignoreCase) return path;
  std::string key = path;
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

const PictureOwners::SharedNames& PictureOwners::SharedNamesIn(const std::string& folder,
                                                               const std::string& screen) {
  const auto known = folders_.find({folder, screen});
  // Map nodes never move, so the returned reference survives later insertions; the caller must
  // hold mutex_ for the lookup and the insertion.
  if (known != folders_.end()) return known->second;
  std::map<std::string, std::vector<std::string>> byKey;
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.empty() ? "." : folder.c_str()),
                                                    ::closedir);
  // A folder that cannot be listed gives a null listing and skips the loop; the empty result is
  // kept too, so its photos meet no other owner.
  while (listing) {
    const dirent* entry = ::readdir(listing.get());
    if (!entry) break;
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    byKey[NameKey(RelativePicturePath(naming_, folder + name, screen), ignoreCase_)].push_back(name);
  }
  SharedNames shared;
  for (auto& [key, names] : byKey) {
    if (names.size() < 2) continue;
    std::sort(names.begin(), names.end());
    shared.emplace(key, std::move(names));
  }
  return folders_.emplace(std::pair(folder, screen), std::move(shared)).first->second;
}

std::optional<std::string> PictureOwners::OtherOwner(const std::string& photo, const std::string& screen,
                                                     const std::string& picture) {
  const auto [folder, name] = SplitPath(photo);
  std::vector<std::string> earlier;
  {
    std::lock_guard lock(mutex_);
    const SharedNames& shared = SharedNamesIn(folder, screen);
    const auto found = shared.find(NameKey(RelativePicturePath(naming_, photo, screen), ignoreCase_));
    if (found == shared.end()) return std::nullopt;
    for (const std::string& other : found->second) {
      // For IMG_0002.JPG this collects IMG_0002.HEIC, as H sorts before J; for IMG_0002.HEIC it
      // does not collect the JPG.
      if (other < name) earlier.push_back(other);
    }
  }
  for (const std::string& other : earlier) {
    const std::string path = folder + other;
    if (HoldsAPhoto(path) && !SameFile(path, picture)) return path;
  }
  return std::nullopt;
}

}  // namespace fenmora::batch
