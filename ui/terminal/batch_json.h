#pragma once

#include <string>
#include <string_view>

#include "workspace/batch/batch.h"

namespace fenmora::ui {

// One photo's result as one line of JSON (RFC 8259), with its new line:
//   {"photo": NAME, "picture": NAME or null, "status": "saved" | "failed" | "kept" | "not started",
//    "message": TEXT or null, "cause": TEXT or null, "warning": TEXT or null,
//    "width": N or null, "height": N or null, "milliseconds": N or null, "screen": NAME,
//    "source": "photo" | "thumbnail" | null, "quality": N or null, "bytes": N or null[, "focus": "X,Y"]}
// "screen" is the picture's screen (ScreenNameOf); "source" the decode a saved picture was made from (the
// photo's, or its stored thumbnail's), null when nothing was saved; "quality" the saved file's quality (below
// the one asked for when a size limit lowered it; null for a PNG) and "bytes" its size; "focus", on the lines
// of a run with --fill only, where the picture's part sits, as --focus takes it ("50,50" unless asked).
// A file name goes in exactly when it is UTF-8. A name that is not (any bytes a file system takes) is shown
// with U+FFFD for each byte that is not part of a UTF-8 character, and its exact bytes follow in
// "photo_base64" (or "picture_base64"), standard base64 with padding: a reader takes the name from there
// when it is present. Texts (message, cause, warning) are UTF-8 with U+FFFD for any byte that is not.
// `message` is worded as the failure line words it.
std::string PhotoJsonLine(const PhotoOutcome& outcome, const std::string& message);

// The JSON string (quotes included) of `text`, any byte that is not part of a UTF-8 character as U+FFFD.
std::string JsonString(std::string_view text);

// Whether `text` is valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsUtf8(std::string_view text);

// Standard base64 (RFC 4648), with padding.
std::string Base64(std::string_view bytes);

}  // namespace fenmora::ui
