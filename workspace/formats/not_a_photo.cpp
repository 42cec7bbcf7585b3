/*
 * Rebuilds a libjpeg failure with its message and system error kept, appending its old cause only
 * when it had one.
 */
#include "workspace/formats/not_a_photo.h"

#include <string>

#include "base/messages.h"

namespace fenmora {

Error NotAPhotoError(const Error& libjpegFailure) {
  std::string cause = messages::kNotAPhoto;
  if (!libjpegFailure.Cause().empty()) cause += "; libjpeg says: " + libjpegFailure.Cause();
  return Error(libjpegFailure.what(), cause, libjpegFailure.SystemError());
}

}  // namespace fenmora
