#pragma once

#include <cstddef>
#include <cstdint>

struct jpeg_decompress_struct;

namespace fenmora {

// Whether `scanBytes`, the bytes of a file from its first scan's data to its end, can hold a frame of
// `frameBlocks` 8 x 8 blocks (all components together). A file that claims a huge picture in a few hundred
// bytes would otherwise make the decoder take gigabytes and seconds before it learns the data is not there.
// Arithmetic-coded data always passes: its coder writes a uniform picture of any size in a few bytes.
bool ScanDataCanHold(std::size_t scanBytes, std::uint64_t frameBlocks, bool arithmetic);

// Throws Error("The JPEG file is too small ...") unless ScanDataCanHold for a decompressor whose header has
// just been read: its source stands at the start of the first scan's data.
void CheckSizeClaim(const jpeg_decompress_struct& cinfo);

}  // namespace fenmora
