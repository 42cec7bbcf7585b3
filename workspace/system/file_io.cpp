#include "workspace/system/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/error.h"
#include "base/messages.h"
#include "workspace/system/pixel_memory.h"

namespace fenmora {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now and reports whether the close succeeded (on some file systems a close reports a late write
  // error).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    // A short write is not success: the loop goes on and the next write reports why (ENOSPC, EFBIG, ...).
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// The name that is really replaced: a symbolic link's target, so the link itself survives.
std::string ResolvedTarget(const std::string& fileName) {
  struct stat info {};
  if (::lstat(fileName.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return fileName;
  char resolved[PATH_MAX];
  return ::realpath(fileName.c_str(), resolved) ? std::string(resolved) : fileName;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Gives the file about to replace `old` the old file's owner, group and permissions. Only root may give a
// file away, and an ordinary user only to a group of theirs: what the process may not keep is left as it is.
// The owner goes first, as changing it clears the set-user-ID and set-group-ID bits.
bool TakeOverIdentity(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    [[maybe_unused]] const int groupOnly = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  return ::fchmod(fd, old.st_mode & 07777) == 0;
}

// The permissions a new file gets, as an ordinary open would give it.
bool TakeNewFileMode(int fd) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return ::fchmod(fd, 0666 & ~mask) == 0;
}

// Replaces the contents of an existing file through its own inode, for when a rename cannot serve: the folder
// refuses new files, or the file has other names that must go on showing the same contents. The room for the
// new contents is reserved before the first byte changes, so a full disk or a file size limit fails with the
// old contents whole; only an I/O error while writing can leave the file part new and part old.
bool WriteInPlace(const std::string& target, const uint8_t* data, std::size_t size) {
  FileDescriptor file(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  struct stat info {};
  if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (size > 0) {
    if (const int reserved = ::posix_fallocate(file.get(), 0, static_cast<off_t>(size)); reserved != 0) {
      // A reservation that failed half way may have lengthened the file; the old bytes are untouched.
      [[maybe_unused]] const int restored = ::ftruncate(file.get(), info.st_size);
      return false;
    }
  }
  return WriteAll(file.get(), data, size) && ::ftruncate(file.get(), static_cast<off_t>(size)) == 0 &&
         ::fsync(file.get()) == 0 && file.Close();
}

}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& fileName) {
  const Error cannotOpen(messages::WithFileName(messages::kCannotOpenFile, fileName));
  // Non-blocking, so that opening a named pipe cannot hang the program before the type check refuses it.
  FileDescriptor file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) throw cannotOpen;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) throw cannotOpen;
  // A file larger than the memory we may take would otherwise be read until the machine runs out.
  CheckMemoryFor(static_cast<std::size_t>(info.st_size));
  const auto size = static_cast<std::size_t>(info.st_size);
  std::vector<uint8_t> bytes;
  bytes.reserve(size);
  // The zero fill and the read below then write pages that are already there.
  PrefaultForWriting(bytes.data(), size);
  bytes.resize(size);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(file.get(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw cannotOpen;
    if (got == 0) break;  // the file shrank while we read it
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

void WriteFileAtomically(const std::string& fileName, const uint8_t* data, std::size_t size) {
  const Error cannotCreate(messages::WithFileName(messages::kCannotCreateFile, fileName));
  const std::string target = ResolvedTarget(fileName);
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists) {
    if (!S_ISREG(old.st_mode)) throw cannotCreate;
    // Renaming over a file needs no right to write it; a write-protected file must still not change, just
    // as opening it for writing would be refused.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) throw cannotCreate;
    // A rename would give the new contents to this name only, and the other names would keep the old ones.
    if (old.st_nlink > 1) {
      if (!WriteInPlace(target, data, size)) throw cannotCreate;
      return;
    }
  }

  const std::string folder = FolderOf(target);
  std::string temporary = folder + "/.fenmora-save-XXXXXX";
  FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) {
    // A folder the user may not write can still hold a file they may.
    if (exists && WriteInPlace(target, data, size)) return;
    throw cannotCreate;
  }
  const bool written = (exists ? TakeOverIdentity(file.get(), old) : TakeNewFileMode(file.get())) &&
                       WriteAll(file.get(), data, size) && ::fsync(file.get()) == 0 && file.Close() &&
                       ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!written) {
    ::unlink(temporary.c_str());
    throw cannotCreate;
  }
  // Make the rename itself durable; the new contents are in place whatever this reports.
  FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) ::fsync(directory.get());
}

}  // namespace fenmora
