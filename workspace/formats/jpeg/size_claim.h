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

// Whether a file whose data ended once `decodedBlocks` blocks had been decoded (all scans together) backs a
// frame of `frameBlocks` blocks: at least one block in 1000 of the frame must have been decoded by then. The
// same bound as ScanDataCanHold, checked where it is known for every file, arithmetic-coded ones included:
// their coder writes a uniform picture in a few bytes, but a few bytes never decode to a thousandth of it.
bool DecodedDataCanHold(std::uint64_t decodedBlocks, std::uint64_t frameBlocks);

// The 8 x 8 blocks of a frame whose header has been read, all components together.
std::uint64_t FrameBlocks(const jpeg_decompress_struct& cinfo);

// Throws Error("The JPEG file is too small ...") unless ScanDataCanHold for a decompressor whose header has
// just been read: its source stands at the start of the first scan's data.
void CheckSizeClaim(const jpeg_decompress_struct& cinfo);

}  // namespace fenmora
