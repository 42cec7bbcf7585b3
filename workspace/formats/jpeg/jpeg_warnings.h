#pragma once

#include <cstddef>
#include <string>

namespace fenmora {

// Keeps, while it lives, the first warning libjpeg gives on this thread, in libjpeg's own words ("Premature
// end of JPEG file"): the batch reports it beside a photo that is saved all the same. Where no watch lives
// (the window), warnings are only counted, as ever. Watches nest; the innermost one keeps the warning.
class JpegWarningWatch {
 public:
  JpegWarningWatch();
  ~JpegWarningWatch();
  JpegWarningWatch(const JpegWarningWatch&) = delete;
  JpegWarningWatch& operator=(const JpegWarningWatch&) = delete;

  // The first warning's text, or "" when there was none.
  std::string First() const { return first_; }

  // For the decoder's error manager: where the text of a warning goes, or null when no watch lives on this
  // thread or it has its first warning already. Takes no memory, so it is safe between libjpeg's calls.
  static char* Room();
  static constexpr std::size_t kTextBytes = 200;

 private:
  char first_[kTextBytes] = {};
  JpegWarningWatch* outer_;
};

}  // namespace fenmora
