#include "ui/terminal/terminal_batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "base/error.h"
#include "base/failure_text.h"
#include "screens/phone_screens.h"
#include "ui/terminal/batch_json.h"
#include "ui/terminal/command_line.h"
#include "ui/terminal/not_started_list.h"
#include "ui/terminal/progress_line.h"
#include "ui/terminal/stop_signals.h"
#include "workspace/batch/batch.h"
#include "workspace/batch/photo_list.h"

namespace fenmora::ui {
namespace {

void PrintError(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
}

// Writes a whole text to standard output at once; false when it could not (a closed pipe, a full disk).
bool PrintOut(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

std::string WithCause(const std::string& message, const std::string& cause) {
  return cause.empty() ? message : message + " (" + cause + ")";
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The name as one word of a shell command: as it is when it holds nothing a shell reads, else in single
// quotes.
std::string ShellWord(const std::string& name) {
  const bool plain = !name.empty() && name.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789_./+,:@%-") == std::string::npos;
  if (plain) return name;
  std::string quoted = "'";
  for (const char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// What a folder given as a photo is told: how to give the photos of a whole tree instead.
std::string FolderAdvice(const std::string& folder) {
  return "; a folder's photos are given as a list, its subfolders kept: find " + ShellWord(folder) +
         " -type f -print0 | fenmora -0 --files-from - --parents ...";
}

}  // namespace

std::string PhotoFailureLine(const std::string& photo, const std::string& message, const std::string& cause) {
  return photo + ": " + WithCause(WithFullStop(message), cause) + "\n";
}

int RunBatchInTerminal(const CommandLine& command) {
  BatchRequest request;
  request.screens = command.screens;
  request.nameTemplate = command.nameTemplate;
  request.parents = command.parents;
  request.fill = command.fill;
  request.focus = command.focus;
  request.smooth = command.smooth;
  request.thumbnails = command.thumbnails;
  request.outputFolder = command.outputFolder;
  request.makeOutputFolder = true;
  request.photos = command.photos;
  request.keepExisting = command.keepExisting;
  request.file = command.file;
  request.overwrite = command.overwrite;

  std::unique_ptr<PhotoListReader> list;
  StopOnSignals stopOnSignals;
  // With several screens every count is of pictures, one per photo and screen.
  const std::string unit = command.screens.size() == 1 ? "photos" : "pictures";
  ProgressLine progressLine(::isatty(STDERR_FILENO) == 1, unit);
  // JSON lines on the terminal that shows the progress line each take the line it stood on.
  const bool jsonOnTerminal = command.json && ::isatty(STDOUT_FILENO) == 1;
  // A photo's pictures end one by one: its failure (when the same for all) and its warning are said once.
  std::set<std::pair<std::size_t, std::string>> told;
  std::size_t lastNotStarted = SIZE_MAX;
  NotStartedList notStarted(command.nulSeparated);
  std::optional<FailureText> outputFailure;
  BatchResult result;
  try {
    if (!command.filesFrom.empty()) list = OpenPhotoList(command.filesFrom, command.nulSeparated);
    request.morePhotos = list.get();
    result = RunBatch(
        request,
        [&](const PhotoOutcome& outcome, const BatchProgress& progress) {
          const bool failed = outcome.status == PhotoStatus::Failed;
          const std::string message = failed ? WithFullStop(outcome.message) : "";
          if (jsonOnTerminal) progressLine.Clear();
          if (command.json && !outputFailure && !PrintOut(PhotoJsonLine(outcome, message))) {
            // The results can no longer be given: no further photo starts.
            const int why = errno;
            outputFailure =
                FailureText{"the results could not be written to standard output", SystemErrorText(why), why};
            stopOnSignals.Request();
          }
          if (outcome.status == PhotoStatus::NotStarted) {
            if (outcome.index != lastNotStarted) notStarted.Add(outcome.photo);
            lastNotStarted = outcome.index;
            return;
          }
          const auto once = [&](std::string line) {
            if (command.screens.size() == 1) return line;
            return told.insert({outcome.index, line}).second ? line : std::string();
          };
          std::string lines;
          if (failed) {
            const std::string advice = IsFolder(outcome.photo) ? FolderAdvice(outcome.photo) : "";
            lines = once(outcome.photo + ": " + WithCause(message, outcome.cause) + advice + "\n");
          }
          if (!outcome.warning.empty()) lines = once(outcome.photo + ": warning: " + outcome.warning + "\n");
          progressLine.Update(lines, progress);
        },
        stopOnSignals.Requested());
  } catch (const Error& error) {
    progressLine.End();
    PrintError("fenmora: " + WithCause(error.what(), error.Cause()) + "\n");
    return 1;
  }
  progressLine.End();
  const std::size_t total = result.saved + result.failed + result.kept + result.notStarted;
  if (result.outputFolderMade)
    PrintError("fenmora: the output folder " + command.outputFolder + " was made\n");
  if (result.kept > 0) {
    PrintError("fenmora: " + std::to_string(result.kept) + " of " + std::to_string(total) + " " + unit +
               " kept: their pictures were there already\n");
  }
  const int signal = stopOnSignals.Signal();
  const bool stopped = result.diskFull || result.listFailure || outputFailure || signal != 0;
  if (stopped) {
    // Every photo after a full disk would fail the same way: one line says so, instead of one line each.
    std::string why;
    if (result.diskFull) {
      why = "the disk is full: ";
    } else if (result.listFailure) {
      why = WithCause(result.listFailure->message, result.listFailure->cause) + ": ";
    } else if (outputFailure) {
      why = WithCause(outputFailure->message, outputFailure->cause) + ": ";
    }
    PrintError(notStarted.FileLine());
    PrintError("fenmora: " + why + "stopped, " + std::to_string(result.notStarted) + " of " +
               std::to_string(total) + " " + unit + " not started\n");
    PrintError(notStarted.Lines());
  }
  // Ctrl-C (and a hang-up) ends the program the way the signal would have, so that a calling shell script
  // stops as well. SIGTERM, which job systems send to end a job, ends with status 1 once the summary is out.
  if (signal == SIGINT || signal == SIGHUP) {
    std::fflush(stdout);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
  return result.failed == 0 && !stopped ? 0 : 1;
}

}  // namespace fenmora::ui
