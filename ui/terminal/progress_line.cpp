/*
 * Gathers the erase code, the finished lines and the new count into one string for a single write;
 * drawn_ tells Clear and End whether a count stands there.
 */
#include "ui/terminal/progress_line.h"

#include <cstdio>

namespace fenmora::ui {
namespace {

// Back to the line's start, and the line erased.
constexpr char kEraseLine[] = "\r\033[K";

void PrintError(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace

void ProgressLine::Update(const std::string& lines, const BatchProgress& progress) {
  std::string text;
  // Erased first, or a failure line shorter than the old count would end in its tail.
  if (shown_) text += kEraseLine;
  text += lines;
  if (shown_) {
    text += std::to_string(progress.done) + "/" + std::to_string(progress.total) + " " + unit_ + ", " +
            std::to_string(progress.failed) + " failed";
    if (progress.kept > 0) text += ", " + std::to_string(progress.kept) + " kept";
    drawn_ = true;
  }
  PrintError(text);
}

void ProgressLine::Clear() {
  if (drawn_) PrintError(kEraseLine);
  drawn_ = false;
}

void ProgressLine::End() {
  if (drawn_) PrintError("\n");
  drawn_ = false;
}

}  // namespace fenmora::ui
