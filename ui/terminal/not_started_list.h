#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fenmora::ui {

// The photos a stop left unstarted, so that the user knows what to run again. Up to kShownNames are printed
// one a line after the stop's summary; more go to a file of their own in $TMPDIR (or /tmp), one a line or
// NUL-separated (the way --files-from reads them back), and one line names the file instead.
class NotStartedList {
 public:
  static constexpr std::size_t kShownNames = 20;

  explicit NotStartedList(bool nulSeparated) : separator_(nulSeparated ? '\0' : '\n') {}
  ~NotStartedList();
  NotStartedList(const NotStartedList&) = delete;
  NotStartedList& operator=(const NotStartedList&) = delete;

  void Add(const std::string& photo);
  std::size_t Count() const { return count_; }

  // The line that names the file holding the list, printed before the summary; "" when the names are few
  // enough to print (or when no file could take them). Ends the file.
  std::string FileLine();
  // The names, one a line, to print after the summary; "" when a file holds them.
  std::string Lines() const;

 private:
  bool WriteToFile(const std::string& photo);

  char separator_;
  std::size_t count_ = 0;
  std::size_t inFile_ = 0;
  std::vector<std::string> names_;  // while they are few, or those no file could take
  std::string fileName_;
  int fd_ = -1;
  bool fileFailed_ = false;
};

}  // namespace fenmora::ui
