#pragma once

#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace fenmora {

struct JpegErrorManager;

// Watches a decompressor's entropy decoder MCU by MCU for the end of the file's data: the moment libjpeg has
// no more bytes to give it for the rest of the picture (the file's last marker reached before its data was
// complete). From then on libjpeg makes up the rest from nothing, which costs as much as decoding real data.
// - A file whose data ends before one block in 1000 of its frame has been decoded claims a picture its bytes
//   never back, and is refused with "The JPEG file is too small ...", whichever way the rows are read
//   (decoded, skipped or absorbed into a multi-scan buffer), so every path decides alike. A Huffman-coded
//   file is refused at that MCU. A sequential arithmetic-coded one is refused at the first block after it
//   that brings anything new (a coefficient besides DC, or a DC unlike its component's last): its coder
//   sends nothing at all for a run of blocks like the last, so a uniform picture of any size ends its data
//   in its first blocks and still decodes, while a real photo's data under a larger frame decodes past its
//   end into blocks that are not alike.
// - In a single-scan Huffman-coded file libjpeg gives every later block no coefficients at all (its
//   entropy decoder stops and leaves the zeroed blocks as they are), so every output row made only from
//   such blocks is the same: see RowsAreSettled.
struct DataEndWatch {
  using StartPass = void (*)(j_decompress_ptr);
  using DecodeMcu = boolean (*)(j_decompress_ptr, JBLOCKROW*);

  JpegErrorManager* errors = nullptr;  // where a refusal is recorded before the jump
  std::uint64_t frameBlocks = 0;       // the 8 x 8 blocks of the whole frame, all components
  std::uint64_t blocks = 0;            // blocks decoded so far, every scan
  std::uint64_t scanMcus = 0;          // MCUs decoded so far in the current scan
  bool ended = false;                  // the data has ended
  // Every block after the MCU where the data ended holds no coefficients (single-scan Huffman files).
  bool settled = false;
  JDIMENSION endRow = 0;  // the row of MCUs being decoded when the data ended
  // Arithmetic-coded data that ended too early: every later block must repeat its component's last.
  bool checkingBlocks = false;
  bool seenDc[MAX_COMPS_IN_SCAN] = {};
  JCOEF lastDc[MAX_COMPS_IN_SCAN] = {};
  StartPass startPass = nullptr;
  DecodeMcu decodeMcu = nullptr;
};

// Starts watching with the watch that the decompressor's error manager points to, once libjpeg has made its
// entropy decoder (in jpeg_start_decompress); does nothing before that, without a watch, or when watching.
void WatchDataEnd(j_decompress_ptr cinfo);

// The first output row from which every row is the same as this one, once `watch.settled`: the blocks of the
// rows of MCUs after the one where the data ended are empty, and an output row also draws on the rows of
// MCUs just above and below it (fancy upsampling), so the rows of the second row of MCUs after it on are all
// made from empty blocks.
JDIMENSION SettledFrom(const jpeg_decompress_struct& cinfo, const DataEndWatch& watch);

// The warnings libjpeg would still give over the rest of the scan once settled: one for every restart
// marker it looks for and cannot find (the data's end stands where it was). `decodedMcus` are the scan's
// MCUs it has decoded.
std::uint64_t WarningsLeft(const jpeg_decompress_struct& cinfo, std::uint64_t decodedMcus);

}  // namespace fenmora
