/*
 * Keeps one stop-flag pointer per thread, which nested scopes set and restore and polling reads.
 */
#include "workspace/system/work_stop.h"

namespace fenmora {
namespace {

thread_local const std::atomic<bool>* stopOfThisThread = nullptr;

}  // namespace

StopWorkOn::StopWorkOn(const std::atomic<bool>& stop) : previous_(stopOfThisThread) {
  stopOfThisThread = &stop;
}

StopWorkOn::~StopWorkOn() {
  // Scopes must end innermost first, on their own thread, or a stale pointer stays.
  stopOfThisThread = previous_;
}

bool WorkStopRequested() {
  return stopOfThisThread && stopOfThisThread->load(std::memory_order_relaxed);
}

void ThrowIfWorkStopped() {
  if (WorkStopRequested()) throw Interrupted();
}

}  // namespace fenmora
