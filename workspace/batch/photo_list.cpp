/*
 * Turns a descriptor's bytes into photo names, holding one buffer and the name being built rather
 * than the whole list. Next searches the buffer for a separator and calls Fill when it runs out;
 * Ready looks at the same buffer without reading. Nothing here is locked, so one thread at a time
 * may use a reader.
 */
#include "workspace/batch/photo_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/error.h"
#include "base/failure_text.h"
#include "base/messages.h"

namespace fenmora {
namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr char kStandardInput[] = "(standard input)";

// Takes a CRLF line end's carriage return off a line's name; whether a name is left.
bool Complete(std::string& name, char separator) {
  if (separator == '\n' && !name.empty() && name.back() == '\r') name.pop_back();
  return !name.empty();
}

}  // namespace

PhotoListReader::PhotoListReader(int fd, bool nulSeparated, std::string shownName)
    : fd_(fd),
      separator_(nulSeparated ? '\0' : '\n'),
      shownName_(std::move(shownName)),
      buffer_(new char[kBufferBytes]) {}

PhotoListReader::~PhotoListReader() {
  if (fd_ != STDIN_FILENO) ::close(fd_);
}

// Reads more of the list into the buffer; false at its end.
bool PhotoListReader::Fill() {
  if (ended_) return false;
  ssize_t got;
  // A signal can interrupt the read before any byte came; that is no failure, so it is tried
  // again.
  do {
    got = ::read(fd_, buffer_.get(), kBufferBytes);
  } while (got < 0 && errno == EINTR);
  if (got < 0) throw FileError(messages::kListCannotRead, shownName_, errno);
  // Next asks for more only once the buffer is used up, so overwriting it from the start loses
  // nothing.
  begin_ = 0;
  end_ = static_cast<std::size_t>(got);
  ended_ = got == 0;
  return !ended_;
}

bool PhotoListReader::Next(std::string& name) {
  name.clear();
  for (;;) {
    if (begin_ == end_ && !Fill()) {
      return Complete(name, separator_);  // the last name, with no separator after it
    }
    const char* start = buffer_.get() + begin_;
    const std::size_t length = end_ - begin_;
    const void* found = std::memchr(start, separator_, length);
    const std::size_t taken =
        found ? static_cast<std::size_t>(static_cast<const char*>(found) - start) : length;
    // Only the current name's bytes are searched, so names before a NUL byte are given out first.
    if (separator_ != '\0' && std::memchr(start, '\0', taken))
      throw Error(messages::WithFileName(messages::kListHoldsNul, shownName_));
    name.append(start, taken);
    begin_ += taken;
    // The name runs past the buffer: its beginning stays in `name`, and the next read adds to it.
    if (!found) continue;
    ++begin_;  // past the separator
    if (Complete(name, separator_)) return true;
  }
}

bool PhotoListReader::Ready() const {
  // False with half a name buffered, as Next would have to read.
  return ended_ || std::memchr(buffer_.get() + begin_, separator_, end_ - begin_) != nullptr;
}

std::unique_ptr<PhotoListReader> OpenPhotoList(const std::string& fileName, bool nulSeparated) {
  if (fileName == "-") return std::make_unique<PhotoListReader>(STDIN_FILENO, nulSeparated, kStandardInput);
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileError(messages::kListCannotOpen, fileName, errno);
  return std::make_unique<PhotoListReader>(fd, nulSeparated, fileName);
}

}  // namespace fenmora
