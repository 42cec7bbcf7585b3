#include "workspace/formats/jpeg/data_end.h"

#include <csetjmp>
#include <cstring>

// The entropy decoder's interface (its two methods and its out-of-data flag) is libjpeg's internal one:
// libjpeg-turbo installs it beside its public header.
#include <jpegint.h>

#include "base/messages.h"
#include "workspace/formats/jpeg/jpeg_error_manager.h"
#include "workspace/formats/jpeg/size_claim.h"

namespace fenmora {
namespace {

DataEndWatch& WatchOf(j_decompress_ptr cinfo) {
  return *reinterpret_cast<JpegErrorManager*>(cinfo->err)->dataEnd;
}

// Past the file's last marker no byte can be read. The Huffman decoder that needs bits there sets its
// out-of-data flag and from then on leaves every block of the scan empty. The arithmetic decoder meets the
// marker at the end of every sound file too, since its coder drops the trailing zeros, and reads zeros on
// from there: for it the data has ended when the marker is reached.
bool DataHasEnded(j_decompress_ptr cinfo) {
  if (cinfo->unread_marker != JPEG_EOI) return false;
  return cinfo->arith_code || cinfo->entropy->insufficient_data;
}

[[noreturn]] void Refuse(const DataEndWatch& watch) {
  watch.errors->ownMessage = messages::kFileTooSmall;
  std::longjmp(watch.errors->jump, 1);
}

void OnDataEnd(j_decompress_ptr cinfo, DataEndWatch& watch) {
  watch.ended = true;
  watch.endRow = cinfo->input_iMCU_row;
  // The flag is cleared only where a restart marker is read, and none can be read past the last marker.
  watch.settled = !cinfo->arith_code && !cinfo->inputctl->has_multiple_scans;
  if (DecodedDataCanHold(watch.blocks, watch.frameBlocks)) return;
  if (!cinfo->arith_code) Refuse(watch);
  // A progressive scan's blocks hold what earlier scans gave them: there is nothing to tell them by.
  if (!cinfo->progressive_mode) watch.checkingBlocks = true;
}

// Decodes an MCU of arithmetic-coded data past its early end, into blocks of its own when libjpeg only
// skips it, and refuses the file at the first block that is not like its component's last.
boolean DecodeAndCheck(j_decompress_ptr cinfo, DataEndWatch& watch, JBLOCKROW* blocks) {
  JBLOCK own[D_MAX_BLOCKS_IN_MCU];
  JBLOCKROW ownRows[D_MAX_BLOCKS_IN_MCU];
  if (!blocks) {
    std::memset(own, 0, sizeof own);
    for (int i = 0; i < D_MAX_BLOCKS_IN_MCU; ++i) ownRows[i] = &own[i];
    blocks = ownRows;
  }
  const boolean decoded = watch.decodeMcu(cinfo, blocks);
  ++watch.scanMcus;
  watch.blocks += static_cast<std::uint64_t>(cinfo->blocks_in_MCU);
  for (int i = 0; i < cinfo->blocks_in_MCU; ++i) {
    const JCOEF* block = blocks[i][0];
    for (int k = 1; k < DCTSIZE2; ++k)
      if (block[k] != 0) Refuse(watch);
    const int component = cinfo->MCU_membership[i];
    if (watch.seenDc[component] && block[0] != watch.lastDc[component]) Refuse(watch);
    watch.seenDc[component] = true;
    watch.lastDc[component] = block[0];
  }
  return decoded;
}

boolean DecodeMcu(j_decompress_ptr cinfo, JBLOCKROW* blocks) {
  DataEndWatch& watch = WatchOf(cinfo);
  if (watch.checkingBlocks) [[unlikely]]
    return DecodeAndCheck(cinfo, watch, blocks);
  const boolean decoded = watch.decodeMcu(cinfo, blocks);
  ++watch.scanMcus;
  watch.blocks += static_cast<std::uint64_t>(cinfo->blocks_in_MCU);
  if (!watch.ended && DataHasEnded(cinfo)) [[unlikely]]
    OnDataEnd(cinfo, watch);
  return decoded;
}

// Each scan's start may choose another MCU decoder (progressive and arithmetic-coded files do).
void WrapDecodeMcu(j_decompress_ptr cinfo, DataEndWatch& watch) {
  if (cinfo->entropy->decode_mcu == DecodeMcu) return;
  watch.decodeMcu = cinfo->entropy->decode_mcu;
  cinfo->entropy->decode_mcu = DecodeMcu;
}

void StartPass(j_decompress_ptr cinfo) {
  DataEndWatch& watch = WatchOf(cinfo);
  watch.startPass(cinfo);
  watch.scanMcus = 0;
  WrapDecodeMcu(cinfo, watch);
}

}  // namespace

void WatchDataEnd(j_decompress_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  if (!errors->dataEnd || !cinfo->entropy || cinfo->entropy->start_pass == StartPass) return;
  DataEndWatch& watch = *errors->dataEnd;
  watch.errors = errors;
  watch.frameBlocks = FrameBlocks(*cinfo);
  // libjpeg has started the first scan when it made the decoder: its MCUs are yet to come.
  watch.startPass = cinfo->entropy->start_pass;
  cinfo->entropy->start_pass = StartPass;
  WrapDecodeMcu(cinfo, watch);
}

JDIMENSION SettledFrom(const jpeg_decompress_struct& cinfo, const DataEndWatch& watch) {
  return (watch.endRow + 2) * static_cast<JDIMENSION>(cinfo.max_v_samp_factor * cinfo.min_DCT_scaled_size);
}

std::uint64_t WarningsLeft(const jpeg_decompress_struct& cinfo, std::uint64_t decodedMcus) {
  const std::uint64_t interval = cinfo.restart_interval;
  if (interval == 0) return 0;
  // libjpeg looks for a restart marker before every MCU whose number is a whole number of intervals.
  const auto markersBefore = [&](std::uint64_t mcu) { return mcu == 0 ? 0 : (mcu - 1) / interval; };
  const std::uint64_t mcus = std::uint64_t{cinfo.MCUs_per_row} * cinfo.MCU_rows_in_scan;
  return markersBefore(mcus) - markersBefore(decodedMcus);
}

}  // namespace fenmora
