#include "workspace/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/error.h"
#include "base/messages.h"
#include "workspace/pixel_memory.h"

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

// The permissions a new file would get, or those of the file being replaced.
mode_t ModeFor(const std::string& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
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
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) throw cannotCreate;
    // Renaming over a file needs no right to write it; a write-protected file must still not change, just
    // as opening it for writing would be refused.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) throw cannotCreate;
  }

  const std::string folder = FolderOf(target);
  std::string temporary = folder + "/.fenmora-save-XXXXXX";
  FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) throw cannotCreate;
  const bool written = ::fchmod(file.get(), ModeFor(target)) == 0 && WriteAll(file.get(), data, size) &&
                       ::fsync(file.get()) == 0 && file.Close() &&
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
