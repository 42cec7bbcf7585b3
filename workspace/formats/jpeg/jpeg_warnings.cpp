/*
 * Keeps each thread's live watches as a stack linked through `outer_`.
 */
#include "workspace/formats/jpeg/jpeg_warnings.h"

#include <cstdio>

#include <jpeglib.h>

namespace fenmora {
namespace {

static_assert(JMSG_LENGTH_MAX <= JpegWarningWatch::kTextBytes, "libjpeg's message fits");

thread_local JpegWarningWatch* innermost = nullptr;

}  // namespace

JpegWarningWatch::JpegWarningWatch() : outer_(innermost) {
  innermost = this;
}

JpegWarningWatch::~JpegWarningWatch() {
  // Watches must die in reverse order of creation, or `innermost` could point to a dead one.
  innermost = outer_;
}

char* JpegWarningWatch::Room() {
  return innermost && innermost->first_[0] == '\0' ? innermost->first_ : nullptr;
}

}  // namespace fenmora
