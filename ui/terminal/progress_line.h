#pragma once

#include <string>
#include <utility>

#include "workspace/batch/batch.h"

namespace fenmora::ui {

// "12/40 photos, 1 failed", rewritten in place on standard error when it is a terminal; failure lines go
// above it. Not shown otherwise: the lines alone are printed.
class ProgressLine {
 public:
  // `unit`: "photos", or "pictures" when each photo makes several.
  ProgressLine(bool shown, std::string unit) : shown_(shown), unit_(std::move(unit)) {}

  // Prints `lines` (whole lines, or "") above the progress line, then the progress line as it now stands.
  void Update(const std::string& lines, const BatchProgress& progress);
  // Takes the progress line off the terminal, so that what standard output writes next to the same
  // terminal (the JSON lines) starts a line of its own; the next Update draws it again.
  void Clear();
  // Ends the progress line with a new line, once the batch is over.
  void End();

 private:
  bool shown_;
  std::string unit_;
  bool drawn_ = false;
};

}  // namespace fenmora::ui
