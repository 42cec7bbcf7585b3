#pragma once

#include <cstddef>
#include <cstdint>

#include "base/error.h"
#include "workspace/formats/photo_format.h"

namespace fenmora {

// The failure of libjpeg on a file whose first bytes name no format the program reads (a text, a PDF, a
// GIF, an empty file): its message as it is, and as its cause, plain words saying the file is no photo the
// program reads, then libjpeg's own words.
Error NotAPhotoError(const Error& libjpegFailure);

// Runs `read` (libjpeg reading `data`, which a file of any other kind goes to) and passes its failure on,
// as NotAPhotoError when the first bytes name no format the program reads.
template <typename Read>
auto ReadWithLibjpeg(const uint8_t* data, std::size_t size, Read read) -> decltype(read()) {
  try {
    return read();
  } catch (const Error& failure) {
    if (SniffPhotoFormat(data, size) != PhotoFormat::Unknown) throw;
    throw NotAPhotoError(failure);
  }
}

}  // namespace fenmora
