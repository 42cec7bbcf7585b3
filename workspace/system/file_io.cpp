#include "workspace/system/file_io.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/error.h"
#include "base/failure_text.h"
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

// Sets errno on every failure: a write that makes no progress reports EIO rather than looping.
bool WriteAll(int fd, const uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    // A short write is not success: the loop goes on and the next write reports why (ENOSPC, EFBIG, ...).
    if (written == 0) errno = EIO;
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

// Whether fchmod or fchown failed because the file system keeps no such thing: FAT through FUSE implements
// neither (ENOSYS), others refuse them (EPERM, EOPNOTSUPP). The file then has what the file system gives
// every file, as a file cp writes there has.
bool FileSystemKeepsNoModes(int error) {
  return error == ENOSYS || error == EPERM || error == EOPNOTSUPP;
}

bool ModeSetOrNotKept(int result) {
  return result == 0 || FileSystemKeepsNoModes(errno);
}

// Gives the file about to replace `old` the old file's owner, group and permissions. Only root may give a
// file away, and an ordinary user only to a group of theirs: what the process may not keep is left as it is.
// The owner goes first, as changing it clears the set-user-ID and set-group-ID bits.
bool TakeOverIdentity(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    [[maybe_unused]] const int groupOnly = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  return ModeSetOrNotKept(::fchmod(fd, old.st_mode & 07777));
}

// The permissions a new file gets, as an ordinary open would give it.
bool TakeNewFileMode(int fd) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return ModeSetOrNotKept(::fchmod(fd, 0666 & ~mask));
}

// Replaces the contents of an existing file through its own inode, for when a rename cannot serve: the folder
// refuses new files, or the file has other names that must go on showing the same contents. The room for the
// new contents is reserved before the first byte changes, so a full disk or a file size limit fails with the
// old contents whole; only an I/O error while writing can leave the file part new and part old. Returns 0,
// or the errno of the step that failed.
int WriteInPlace(const std::string& target, const uint8_t* data, std::size_t size) {
  FileDescriptor file(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return errno;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  if (size > 0) {
    if (const int reserved = ::posix_fallocate(file.get(), 0, static_cast<off_t>(size)); reserved != 0) {
      // A reservation that failed half way may have lengthened the file; the old bytes are untouched.
      [[maybe_unused]] const int restored = ::ftruncate(file.get(), info.st_size);
      return reserved;
    }
  }
  const bool written = WriteAll(file.get(), data, size) &&
                       ::ftruncate(file.get(), static_cast<off_t>(size)) == 0 && ::fsync(file.get()) == 0 &&
                       file.Close();
  return written ? 0 : errno;
}

// Puts `temporary` in place over an empty file made for it with O_EXCL, which creates a name only where
// there is none: for file systems with neither RENAME_NOREPLACE nor hard links (FAT and exFAT through
// FUSE). Between the two steps the name holds an empty file, never a picture: a run that looks then finds
// nothing it counts as kept, and its own O_EXCL fails. 0, EEXIST when the name is taken, or the errno.
int RenameOverOwnPlaceholder(const std::string& temporary, const std::string& target) {
  FileDescriptor placeholder(
      ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, S_IRUSR | S_IWUSR));
  if (placeholder.get() < 0) return errno;
  struct stat own {};
  const bool known = ::fstat(placeholder.get(), &own) == 0;
  if (::rename(temporary.c_str(), target.c_str()) == 0) return 0;
  const int failed = errno;
  // Only the empty file made here is taken away, never what a run without --keep-existing put there since.
  struct stat now {};
  if (known && ::lstat(target.c_str(), &now) == 0 && now.st_dev == own.st_dev && now.st_ino == own.st_ino)
    ::unlink(target.c_str());
  return failed;
}

// Whether the file system refuses hard links as such (rather than this one).
bool NoHardLinks(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

// Puts `temporary` in place as `target` unless `target` exists: 0, EEXIST when it does, or the errno of the
// failure. Where the file system has no RENAME_NOREPLACE, a hard link does the same (it never replaces a
// name), and the temporary name is then removed; where it has no hard links either, an empty file of ours
// holds the name while the rename puts the picture over it.
int RenameWithoutReplacing(const std::string& temporary, const std::string& target) {
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(temporary.c_str(), target.c_str()) != 0) {
    if (!NoHardLinks(errno)) return errno;
    return RenameOverOwnPlaceholder(temporary, target);
  }
  ::unlink(temporary.c_str());
  return 0;
}

// Why a file that exists cannot be opened or replaced as a regular file: a folder, or a pipe or a device.
Error NotARegularFile(const char* message, const std::string& fileName, const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return FileError(message, fileName, EISDIR);
  return Error(messages::WithFileName(message, fileName), messages::kNotARegularFile);
}

}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& fileName) {
  const auto cannotOpen = [&fileName](int errorNumber) {
    return FileError(messages::kCannotOpenFile, fileName, errorNumber);
  };
  // Non-blocking, so that opening a named pipe cannot hang the program before the type check refuses it.
  FileDescriptor file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) throw cannotOpen(errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) throw cannotOpen(errno);
  if (!S_ISREG(info.st_mode)) throw NotARegularFile(messages::kCannotOpenFile, fileName, info);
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
    if (got < 0) throw cannotOpen(errno);
    if (got == 0) break;  // the file shrank while we read it
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

void WriteFileAtomically(const std::string& fileName, const uint8_t* data, std::size_t size) {
  const auto cannotCreate = [&fileName](int errorNumber) {
    return FileError(messages::kCannotCreateFile, fileName, errorNumber);
  };
  const std::string target = ResolvedTarget(fileName);
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists) {
    if (!S_ISREG(old.st_mode)) throw NotARegularFile(messages::kCannotCreateFile, fileName, old);
    // Renaming over a file needs no right to write it; a write-protected file must still not change, just
    // as opening it for writing would be refused.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) throw cannotCreate(errno);
    // A rename would give the new contents to this name only, and the other names would keep the old ones.
    if (old.st_nlink > 1) {
      if (const int failed = WriteInPlace(target, data, size)) throw cannotCreate(failed);
      return;
    }
  }

  const std::string folder = FolderOf(target);
  std::string temporary = folder + "/.fenmora-save-XXXXXX";
  FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) {
    const int refused = errno;
    // A folder the user may not write can still hold a file they may.
    if (!exists) throw cannotCreate(refused);
    if (const int failed = WriteInPlace(target, data, size)) throw cannotCreate(failed);
    return;
  }
  const bool written = (exists ? TakeOverIdentity(file.get(), old) : TakeNewFileMode(file.get())) &&
                       WriteAll(file.get(), data, size) && ::fsync(file.get()) == 0 && file.Close() &&
                       ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!written) {
    const int failed = errno;
    ::unlink(temporary.c_str());
    throw cannotCreate(failed);
  }
  // Make the rename itself durable; the new contents are in place whatever this reports.
  FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) ::fsync(directory.get());
}

void WriteNewFileAtomically(const std::string& fileName, const uint8_t* data, std::size_t size) {
  const std::string folder = FolderOf(fileName);
  std::string temporary = folder + "/.fenmora-save-XXXXXX";
  FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) throw FileError(messages::kCannotCreateFile, fileName, errno);
  const bool written = TakeNewFileMode(file.get()) && WriteAll(file.get(), data, size) &&
                       ::fsync(file.get()) == 0 && file.Close();
  const int failed = written ? RenameWithoutReplacing(temporary, fileName) : errno;
  if (failed != 0) {
    ::unlink(temporary.c_str());
    if (failed == EEXIST) throw FileError(messages::kWrittenMeanwhile, fileName, EEXIST);
    throw FileError(messages::kCannotCreateFile, fileName, failed);
  }
  FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) ::fsync(directory.get());
}

bool NamesIgnoreCase(const std::string& folder) {
  std::string probe = (folder.empty() ? std::string(".") : folder) + "/.fenmora-case-XXXXXX";
  const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  // The prefix's letters in upper case, and the random ones swapped: the same name to a disk that ignores
  // case, another to one that does not.
  std::string swapped = probe;
  for (std::size_t i = probe.size() - 20; i < probe.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(probe[i]);
    if (std::islower(c)) swapped[i] = static_cast<char>(std::toupper(c));
    if (std::isupper(c)) swapped[i] = static_cast<char>(std::tolower(c));
  }
  // FUSE disks give one file another inode number under each name, and keep a name looked up for a while
  // after the file goes: that the swapped name is there is the test. No other file has it, as the random
  // part is this probe's.
  struct stat found {};
  const bool sameName = ::lstat(swapped.c_str(), &found) == 0;
  ::unlink(probe.c_str());
  return sameName;
}

}  // namespace fenmora
