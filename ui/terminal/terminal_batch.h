#pragma once

#include <string>

namespace fenmora::ui {

struct CommandLine;

// Runs the batch that the command line asks for (its photos from the arguments, then from a list), reporting
// on standard error: one line per failed photo, one per photo saved with a libjpeg warning and, when standard
// error is a terminal, one progress line updated in place; with --json, one JSON line per photo on standard
// output. Returns the exit status: 0 when every photo was saved or kept, 1 when one failed, the output folder
// cannot take the pictures or the batch was stopped. Ctrl-C, SIGTERM, SIGHUP, a full disk, a list that cannot
// be read on or a standard output that cannot be written start no further photo; once those in progress are
// saved, one line says how many were not started and they are listed. After Ctrl-C or SIGHUP the program then
// ends by that signal. A signal the program was started ignoring stays ignored.
int RunBatchInTerminal(const CommandLine& command);

// A failed photo's line: "PHOTO: <the message as the error box words it> (<cause>)", with a new line; the
// parentheses only when there is a cause.
std::string PhotoFailureLine(const std::string& photo, const std::string& message, const std::string& cause);

}  // namespace fenmora::ui
