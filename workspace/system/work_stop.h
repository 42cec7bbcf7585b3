#pragma once

#include <atomic>
#include <exception>

namespace fenmora {

// Ends a decode that a stop asked to end: nothing of the photo was made, and the photo counts as not started.
// Not an Error: it is never a photo's failure.
class Interrupted : public std::exception {
 public:
  const char* what() const noexcept override { return "the work was stopped"; }
};

// While it lives, the long loops of the work on this thread (a decode's rows, a format library's input)
// look at `stop` between row bands and end with Interrupted once it is true. Work on other threads is not
// concerned.
class StopWorkOn {
 public:
  explicit StopWorkOn(const std::atomic<bool>& stop);
  ~StopWorkOn();
  StopWorkOn(const StopWorkOn&) = delete;
  StopWorkOn& operator=(const StopWorkOn&) = delete;

 private:
  const std::atomic<bool>* previous_;
};

// Whether a stop was asked of the work on this thread.
bool WorkStopRequested();

// Throws Interrupted once a stop was asked of the work on this thread.
void ThrowIfWorkStopped();

}  // namespace fenmora
