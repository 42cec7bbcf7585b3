/*
 * Turns libjpeg's error callbacks into a recorded failure and a longjmp, which ThrowJpegFailure
 * later makes a C++ exception. The manager is installed before the caller's setjmp, and the hooks
 * find it again through `cinfo->err`. The throw comes last, once the frame holding the setjmp has
 * returned failure.
 */
#include "workspace/formats/jpeg/jpeg_error_manager.h"

#include <algorithm>

#include "base/error.h"
#include "base/messages.h"
#include "workspace/formats/jpeg/jpeg_warnings.h"
#include "workspace/system/work_stop.h"

namespace fenmora {
namespace {

// Beyond this many warnings a damaged file is refused: libjpeg would otherwise spend minutes on files built
// to emit a warning for every block.
constexpr int kMaxWarnings = 1000;

// The cast holds because `pub` is the manager's first member, so both share one address.
JpegErrorManager& ManagerOf(j_common_ptr cinfo) {
  return *reinterpret_cast<JpegErrorManager*>(cinfo->err);
}

void Record(j_common_ptr cinfo) {
  auto& manager = ManagerOf(cinfo);
  manager.code = cinfo->err->msg_code;
  (*cinfo->err->format_message)(cinfo, manager.text);
}

[[noreturn]] void OnErrorExit(j_common_ptr cinfo) {
  Record(cinfo);
  std::longjmp(ManagerOf(cinfo).jump, 1);
}

void OnEmitMessage(j_common_ptr cinfo, int level) {
  // Negative levels are warnings; traces, 0 and up, are dropped uncounted.
  if (level >= 0) return;
  if (char* room = JpegWarningWatch::Room()) (*cinfo->err->format_message)(cinfo, room);
  auto& manager = ManagerOf(cinfo);
  if (++manager.warnings <= kMaxWarnings) return;
  manager.ownMessage = messages::kTooManyWarnings;
  std::longjmp(manager.jump, 1);
}

void OnOutputMessage(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* InstallErrorManager(JpegErrorManager& manager) {
  jpeg_std_error(&manager.pub);
  manager.pub.error_exit = OnErrorExit;
  manager.pub.emit_message = OnEmitMessage;
  manager.pub.output_message = OnOutputMessage;
  return &manager.pub;
}

void RecordJpegError(j_common_ptr cinfo, int code) {
  cinfo->err->msg_code = code;
  Record(cinfo);
}

bool CountSkippedWarnings(JpegErrorManager& manager, std::uint64_t count) {
  // The min keeps the difference from going negative, which the unsigned cast would make a huge
  // allowance. With 990 warnings counted, 10 more pass and 11 fail.
  if (count <= std::uint64_t(kMaxWarnings - std::min(manager.warnings, kMaxWarnings))) {
    manager.warnings += static_cast<int>(count);
    return true;
  }
  manager.ownMessage = messages::kTooManyWarnings;
  return false;
}

void ThrowJpegFailure(const JpegErrorManager& manager) {
  if (manager.interrupted) throw Interrupted();
  if (manager.ownMessage) throw Error(manager.ownMessage);
  throw Error(messages::WithCode(messages::kJpegError, manager.code), manager.text);
}

}  // namespace fenmora
