#pragma once

#include <string>

namespace fenmora::ui {

struct CommandLine;

// Runs the batch that the command line asks for, reporting on standard error: one line per failed photo and,
// when standard error is a terminal, one progress line updated in place. Returns the exit status: 0 when
// every photo was saved, 1 when one failed or the output folder cannot take the pictures. Ctrl-C (or
// SIGTERM) starts no further photo; once those in progress are saved the program ends by that signal. A full
// disk starts no further photo either and ends with one line that says so. A phone name that is no model's
// is warned about first.
int RunBatchInTerminal(const CommandLine& command);

// A failed photo's line: "PHOTO: <the message as the error box words it> (<cause>)", with a new line; the
// parentheses only when there is a cause.
std::string PhotoFailureLine(const std::string& photo, const std::string& message, const std::string& cause);

// The warning, with a new line, for a --phone name that is no model's: its pictures get the default screen.
// It names the model meant when the name differs from one only by case or blanks. "" for a model's name.
std::string PhoneNameWarning(const std::string& name);

}  // namespace fenmora::ui
