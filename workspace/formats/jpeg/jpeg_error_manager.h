#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace fenmora {

struct DataEndWatch;

// libjpeg reports a fatal error by calling error_exit, which must not return. Ours records the message code
// and longjmps back to the setjmp of the operation that is running; that operation then returns failure and
// ordinary C++ turns it into an Error. No C++ object with a destructor may live in a frame between the setjmp
// and the libjpeg call that fails, since longjmp skips destructors.
struct JpegErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  // libjpeg's code of the fatal error, or 0 when the failure is one of our own limits.
  int code = 0;
  // libjpeg's own words for the fatal error, formatted when it happened (its parameters live in the
  // decompressor, which is gone by the time the Error is thrown).
  char text[JMSG_LENGTH_MAX] = {};
  // One of our own message texts when a limit of ours stopped the work.
  const char* ownMessage = nullptr;
  // A stop asked of the work ended the decode (WorkStopRequested): no failure of the photo's.
  bool interrupted = false;
  int warnings = 0;
  // The watch for the end of the file's data, when the decode has one (its hooks find it here).
  DataEndWatch* dataEnd = nullptr;
};

// Points `err` at a fresh manager: libjpeg prints nothing, ignores its warnings (past a limit) and traces.
jpeg_error_mgr* InstallErrorManager(JpegErrorManager& manager);

// Records libjpeg's fatal error `code` the way error_exit does, for a fault we find between libjpeg's calls.
void RecordJpegError(j_common_ptr cinfo, int code);

// Counts `count` warnings that libjpeg would have given in work skipped as known; returns false, having
// recorded the same failure as libjpeg's own warnings would have met, when they are too many.
bool CountSkippedWarnings(JpegErrorManager& manager, std::uint64_t count);

// Throws the Error that the failed operation recorded in `manager`: "Erreur JPEG #<code>" with libjpeg's own
// message as its cause, or our limit's message; Interrupted when a stop ended the work.
[[noreturn]] void ThrowJpegFailure(const JpegErrorManager& manager);

}  // namespace fenmora
