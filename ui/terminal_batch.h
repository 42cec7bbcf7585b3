#pragma once

namespace fenmora::ui {

struct CommandLine;

// Runs the batch that the command line asks for, reporting on standard error: one line per failed photo and,
// when standard error is a terminal, one progress line updated in place. Returns the exit status: 0 when
// every photo was saved, 1 when one failed or the output folder cannot take the pictures. Ctrl-C (or
// SIGTERM) starts no further photo; once those in progress are saved the program ends by that signal.
int RunBatchInTerminal(const CommandLine& command);

}  // namespace fenmora::ui
