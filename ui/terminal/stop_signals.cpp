/*
 * Turns signals into a process-wide flag for the batch to watch; the handler and Request both set
 * it, and the destructor puts back the actions the constructor saved.
 */
#include "ui/terminal/stop_signals.h"

namespace fenmora::ui {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
std::atomic<bool> stopRequested{false};
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int signal) {
  stopSignal = signal;
  stopRequested.store(true);
}

}  // namespace

StopOnSignals::StopOnSignals() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    action.sa_handler = kSignals[i] == SIGPIPE ? SIG_IGN : OnStopSignal;
    sigaction(kSignals[i], &action, &old_[i]);
    // The old action is learned by replacing it, so an ignored signal is restored just after.
    if (old_[i].sa_handler == SIG_IGN) sigaction(kSignals[i], &old_[i], nullptr);
  }
}

StopOnSignals::~StopOnSignals() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &old_[i], nullptr);
}

const std::atomic<bool>& StopOnSignals::Requested() const {
  return stopRequested;
}

void StopOnSignals::Request() {
  // stopSignal is left alone, so without a signal Signal() stays 0.
  stopRequested.store(true);
}

int StopOnSignals::Signal() const {
  return stopSignal;
}

}  // namespace fenmora::ui
