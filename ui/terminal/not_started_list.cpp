#include "ui/terminal/not_started_list.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace fenmora::ui {
namespace {

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t got = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    written += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

NotStartedList::~NotStartedList() {
  if (fd_ >= 0) ::close(fd_);
}

bool NotStartedList::WriteToFile(const std::string& photo) {
  if (fd_ < 0) {
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/fenmora-not-started-XXXXXX";
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) return false;
    fileName_ = name;
  }
  return WriteAll(fd_, photo + separator_);
}

void NotStartedList::Add(const std::string& photo) {
  ++count_;
  names_.push_back(photo);
  if (fileFailed_ || count_ <= kShownNames) return;
  // The list outgrows the terminal: the names so far go to the file. Should it fail, the names it has not
  // taken are printed after all.
  std::size_t written = 0;
  for (const std::string& name : names_) {
    if (!WriteToFile(name)) {
      fileFailed_ = true;
      if (inFile_ == 0 && fd_ >= 0) ::unlink(fileName_.c_str());
      names_.erase(names_.begin(), names_.begin() + static_cast<long>(written));
      return;
    }
    ++written;
    ++inFile_;
  }
  names_.clear();
}

std::string NotStartedList::FileLine() {
  if (inFile_ == 0) return "";
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  const std::string which =
      inFile_ == count_ ? "the " + std::to_string(count_) : std::to_string(inFile_) + " of the";
  return "fenmora: " + which + " photos not started are listed in " + fileName_ + "\n";
}

std::string NotStartedList::Lines() const {
  std::string lines;
  for (const std::string& name : names_) lines += name + "\n";
  return lines;
}

}  // namespace fenmora::ui
