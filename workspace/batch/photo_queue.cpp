/*
 * Identifies a file by device and inode, following symbolic links, so different paths to it
 * compare equal.
 */
#include "workspace/batch/photo_queue.h"

#include <sys/stat.h>

namespace fenmora::batch {

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

}  // namespace fenmora::batch
