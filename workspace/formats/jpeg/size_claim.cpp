#include "workspace/formats/jpeg/size_claim.h"

#include <cstdio>

#include <jpeglib.h>

#include "base/error.h"
#include "base/messages.h"

namespace fenmora {
namespace {

// A complete Huffman-coded file spends at least one bit on every block (the code of its DC value), and one
// made by cjpeg spends about two: an all-black 8000 x 8000 progressive 4:2:0 file at quality 90 is 376 KB for
// 1.5 M blocks. One byte per 1000 blocks is 125 times below that one-bit floor, so a real photo cut to 1 % of
// its length (the tests' 16 MP photo: one byte per 23 blocks) still loads as far as it goes.
constexpr std::uint64_t kBlocksPerByte = 1000;

}  // namespace

// Arithmetic coding has no such floor: its coder drops the trailing zero bytes that a run of likely
// decisions leaves, and an all-black 16000 x 16000 gray file made by cjpeg -arithmetic holds 7 bytes of scan
// data. Its size says nothing about its picture's, and only the memory check stands in its way.
bool ScanDataCanHold(std::size_t scanBytes, std::uint64_t frameBlocks, bool arithmetic) {
  // Whole thousands only: a frame of fewer than 1000 blocks costs too little to be worth refusing.
  return arithmetic || scanBytes >= frameBlocks / kBlocksPerByte;
}

bool DecodedDataCanHold(std::uint64_t decodedBlocks, std::uint64_t frameBlocks) {
  return decodedBlocks >= frameBlocks / kBlocksPerByte;
}

std::uint64_t FrameBlocks(const jpeg_decompress_struct& cinfo) {
  std::uint64_t blocks = 0;
  for (int i = 0; i < cinfo.num_components; ++i)
    blocks += std::uint64_t{cinfo.comp_info[i].width_in_blocks} * cinfo.comp_info[i].height_in_blocks;
  return blocks;
}

void CheckSizeClaim(const jpeg_decompress_struct& cinfo) {
  if (!ScanDataCanHold(cinfo.src->bytes_in_buffer, FrameBlocks(cinfo), cinfo.arith_code))
    throw Error(messages::kFileTooSmall);
}

}  // namespace fenmora
