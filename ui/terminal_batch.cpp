#include "ui/terminal_batch.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>

#include "base/error.h"
#include "screens/phone_screens.h"
#include "ui/command_line.h"
#include "ui/error_box.h"
#include "workspace/batch.h"

namespace fenmora::ui {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
std::atomic<bool> stopRequested{false};
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int signal) {
  stopSignal = signal;
  stopRequested.store(true);
}

// Ctrl-C and SIGTERM ask the batch to stop instead of ending the program at once, which could leave a
// half-written temporary file beside a picture. Further signals only ask again. A signal that the program
// was started ignoring (a background job of a script) stays ignored.
class StopOnSignals {
 public:
  StopOnSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
      sigaction(kSignals[i], &action, &old_[i]);
      if (old_[i].sa_handler == SIG_IGN) sigaction(kSignals[i], &old_[i], nullptr);
    }
  }
  ~StopOnSignals() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &old_[i], nullptr);
  }
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

 private:
  static constexpr std::array<int, 2> kSignals{SIGINT, SIGTERM};
  std::array<struct sigaction, 2> old_{};
};

void PrintError(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
}

// "12/40 photos, 1 failed", rewritten in place on a terminal; failure lines go above it.
class ProgressLine {
 public:
  explicit ProgressLine(bool shown) : shown_(shown) {}

  void Update(const std::string& failure, const BatchProgress& progress) {
    std::string text;
    if (shown_) text += "\r\033[K";
    text += failure;
    if (shown_) {
      text += std::to_string(progress.done) + "/" + std::to_string(progress.total) + " photos, " +
              std::to_string(progress.failed) + " failed";
      drawn_ = true;
    }
    PrintError(text);
  }
  void End() {
    if (drawn_) PrintError("\n");
    drawn_ = false;
  }

 private:
  bool shown_;
  bool drawn_ = false;
};

}  // namespace

std::string PhotoFailureLine(const std::string& photo, const std::string& message, const std::string& cause) {
  // Latin-1 takes every byte to one character and back, so a file name that is not UTF-8 comes out as it
  // went in; the full stop goes after the same last character either way.
  const QString boxText =
      ErrorBoxText(QString::fromLatin1(message.data(), static_cast<qsizetype>(message.size())));
  std::string line = photo + ": " + boxText.toLatin1().toStdString();
  if (!cause.empty()) line += " (" + cause + ")";
  return line + "\n";
}

std::string PhoneNameWarning(const std::string& name) {
  if (IsPhoneName(name)) return "";
  std::string warning = "fenmora: no phone is named \"" + name + "\"";
  if (const std::string_view like = PhoneNameLike(name); !like.empty())
    warning += " (did you mean \"" + std::string(like) + "\"?)";
  return warning + "; its pictures are " + std::to_string(DefaultScreen.ScreenWidth) + " \u00d7 " +
         std::to_string(DefaultScreen.ScreenHeight) + "\n";
}

int RunBatchInTerminal(const CommandLine& command) {
  BatchRequest request;
  request.modelName = command.phone;
  request.screenSize = command.size;
  request.fill = command.fill;
  request.smooth = command.smooth;
  request.outputFolder = command.outputFolder;
  request.photos = command.photos;

  if (!request.screenSize) PrintError(PhoneNameWarning(request.modelName));
  StopOnSignals stopOnSignals;
  ProgressLine progressLine(::isatty(STDERR_FILENO) == 1);
  BatchResult result;
  try {
    result = RunBatch(
        request,
        [&](const PhotoOutcome& outcome, const BatchProgress& progress) {
          progressLine.Update(
              outcome.saved ? ""
                            : PhotoFailureLine(request.photos[outcome.index], outcome.message, outcome.cause),
              progress);
        },
        stopRequested);
  } catch (const Error& error) {
    progressLine.End();
    const std::string cause = error.Cause().empty() ? "" : " (" + error.Cause() + ")";
    PrintError(std::string("fenmora: ") + error.what() + cause + "\n");
    return 1;
  }
  progressLine.End();
  const std::string notStarted = "stopped, " + std::to_string(result.notStarted) + " of " +
                                 std::to_string(request.photos.size()) + " photos not started\n";
  // Every photo after a full disk would fail the same way: one line says so, instead of one line each.
  if (result.diskFull) PrintError("fenmora: the disk is full: " + notStarted);
  if (const int signal = stopSignal) {
    if (!result.diskFull) PrintError("fenmora: " + notStarted);
    // End the way the signal would have ended the program, so that a calling script stops as well.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
  return result.failed == 0 && result.notStarted == 0 ? 0 : 1;
}

}  // namespace fenmora::ui
