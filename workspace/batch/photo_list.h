#pragma once

#include <memory>
#include <string>

#include "workspace/batch/batch.h"

namespace fenmora {

// Photo names read from a list as the batch needs them: one a line, or separated by NUL bytes as
// `find -print0` writes them. A name is taken as it is (blanks, quotes, leading dashes and any other byte
// included; nothing is expanded); an empty name is skipped. The last name needs no separator after it. In a
// list of lines a carriage return before the new line is part of the line's end (a list written on Windows,
// CRLF), not of the name.
class PhotoListReader : public PhotoNames {
 public:
  // Reads from the open descriptor `fd`, which it closes unless it is standard input. `shownName` names the
  // list in messages.
  PhotoListReader(int fd, bool nulSeparated, std::string shownName);
  ~PhotoListReader() override;
  PhotoListReader(const PhotoListReader&) = delete;
  PhotoListReader& operator=(const PhotoListReader&) = delete;

  // Throws Error("Cannot read the list of photos ...") with the system's words when a read fails, and, for a
  // list of lines, Error("The list of photos ... holds a NUL byte ...") at a NUL byte.
  bool Next(std::string& name) override;
  // Whether the names read so far hold the next one whole.
  bool Ready() const override;

 private:
  bool Fill();

  int fd_;
  char separator_;
  std::string shownName_;
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

// Opens the list `fileName`, or standard input for "-". Throws Error("Cannot open the list of photos ...")
// with the system's words for why.
std::unique_ptr<PhotoListReader> OpenPhotoList(const std::string& fileName, bool nulSeparated);

}  // namespace fenmora
