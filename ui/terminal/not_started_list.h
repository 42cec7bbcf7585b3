#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace fenmora::ui {

// The photos a stop left unstarted, so that the user knows what to run again. Up to kShownNames are printed
// one a line after the stop's summary; more go to a file of their own in $TMPDIR (or /tmp), one a line or
// NUL-separated (the way --files-from reads them back), and one line names the file instead. The names are
// those the run was given, so that a run again from the same folder makes the same pictures (the folders
// kept below DIR included); when one of them is relative, the line before the names, or the one naming the
// file, names the working folder they are relative to. Should the file fail, the names it has not taken
// whole are printed instead, and it keeps only whole names.
class NotStartedList {
 public:
  static constexpr std::size_t kShownNames = 20;

  explicit NotStartedList(bool nulSeparated);
  ~NotStartedList();
  NotStartedList(const NotStartedList&) = delete;
  NotStartedList& operator=(const NotStartedList&) = delete;

  void Add(const std::string& photo);
  std::size_t Count() const { return count_; }

  // The line that names the file holding the list, printed before the summary; "" when the names are few
  // enough to print (or when no file could take them). Ends the file.
  std::string FileLine();
  // The names, one a line, to print after the summary (after a line naming the working folder when one is
  // relative); "" when a file holds them.
  std::string Lines() const;

 private:
  bool WriteToFile(const std::string& photo);
  // "their names relative to FOLDER", the working folder.
  std::string RelativeTo() const;

  char separator_;
  std::string workingFolder_;  // "" when it cannot be known
  bool relativeInFile_ = false;
  std::size_t count_ = 0;
  std::size_t inFile_ = 0;
  std::vector<std::string> names_;  // while they are few, or those no file could take
  std::string fileName_;
  off_t fileBytes_ = 0;  // the whole names written so far
  int fd_ = -1;
  bool fileFailed_ = false;
};

}  // namespace fenmora::ui
