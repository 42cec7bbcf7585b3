/*
 * Hands callers one shared, modifiable SpeedLevers object, built on the first call.
 */
#include "workspace/speed_levers.h"

namespace fenmora {

SpeedLevers& Levers() {
  static SpeedLevers levers;
  return levers;
}

}  // namespace fenmora
