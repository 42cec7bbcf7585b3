/*
 * Holds one process-wide set of levers, built on the first call to Levers, and two atomic counters
 * that several threads can raise without losing a count.
 */
#include "workspace/formats/jpeg/speed_levers.h"

#include <atomic>

namespace fenmora {

SpeedLevers& Levers() {
  static SpeedLevers levers;
  return levers;
}

namespace {
std::atomic<int> splitDecodes{0};
std::atomic<int> filledDecodes{0};
}  // namespace

int SplitDecodes() {
  return splitDecodes.load();
}

void CountSplitDecode() {
  ++splitDecodes;
}

int FilledDecodes() {
  return filledDecodes.load();
}

void CountFilledDecode() {
  ++filledDecodes;
}

}  // namespace fenmora
