#pragma once

#include <array>
#include <atomic>
#include <csignal>

namespace fenmora::ui {

// While it lives, Ctrl-C (SIGINT), SIGTERM and SIGHUP (the terminal or the ssh session closed) ask the batch
// to stop instead of ending the program at once, which could leave a half-written temporary file beside a
// picture; further signals only ask again. A signal that the program was started ignoring (SIGHUP under
// nohup, SIGINT in a script's background job) stays ignored. SIGPIPE is ignored
// too: a reader of standard output that goes away makes a write fail, which the batch reports, instead of
// ending the program in the middle of a picture.
class StopOnSignals {
 public:
  StopOnSignals();
  ~StopOnSignals();
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

  // True once a stop was asked for, by a signal or by Request.
  const std::atomic<bool>& Requested() const;
  // Asks for a stop from within the program (its standard output failed).
  void Request();
  // The signal that asked for the stop, or 0.
  int Signal() const;

 private:
  static constexpr std::array<int, 4> kSignals{SIGINT, SIGTERM, SIGHUP, SIGPIPE};
  std::array<struct sigaction, kSignals.size()> old_{};
};

}  // namespace fenmora::ui
