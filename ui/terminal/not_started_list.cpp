#include "ui/terminal/not_started_list.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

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

bool IsRelative(const std::string& photo) {
  return !photo.starts_with('/');
}

}  // namespace

NotStartedList::NotStartedList(bool nulSeparated) : separator_(nulSeparated ? '\0' : '\n') {
  // The run does not change its working folder: the one it started in is the one its names are relative to.
  std::error_code error;
  workingFolder_ = std::filesystem::current_path(error).string();
}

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
  if (WriteAll(fd_, photo + separator_)) {
    fileBytes_ += static_cast<off_t>(photo.size() + 1);
    return true;
  }
  // A name cut short could name another photo when the list is read back: the file keeps whole names only.
  // Should even that fail, its end is as the write left it, and the name is printed all the same.
  [[maybe_unused]] const int cut = ::ftruncate(fd_, fileBytes_);
  return false;
}

std::string NotStartedList::RelativeTo() const {
  return "their names relative to " +
         (workingFolder_.empty() ? std::string("the folder the run started in") : workingFolder_);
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
    relativeInFile_ = relativeInFile_ || IsRelative(name);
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
  return "fenmora: " + which + " photos not started are listed in " + fileName_ +
         (relativeInFile_ ? ", " + RelativeTo() : "") + "\n";
}

std::string NotStartedList::Lines() const {
  std::string lines;
  if (std::any_of(names_.begin(), names_.end(), IsRelative))
    lines = "fenmora: the photos not started, " + RelativeTo() + ":\n";
  for (const std::string& name : names_) lines += name + "\n";
  return lines;
}

}  // namespace fenmora::ui
