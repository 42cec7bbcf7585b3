/*
 * Walks two lists of length-prefixed units and passes each unit on as a pointer into the caller's
 * bytes, without copying. Each length is compared with the bytes left before it is used, so the
 * callback never gets a range past the end. The configuration comes first, and a failure there
 * stops the walk before the data.
 */
#include "workspace/formats/heif/hevc_nal_units.h"

namespace fenmora {
namespace {

uint32_t BigEndian(const uint8_t* at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | at[i];
  return value;
}

}  // namespace

bool ForEachHevcNalUnit(const uint8_t* hvcC, std::size_t hvcCSize, const uint8_t* data, std::size_t dataSize,
                        const std::function<bool(const uint8_t* unit, std::size_t size)>& each,
                        bool* dataCut) {
  if (dataCut) *dataCut = false;
  // The configuration's fixed fields, then its arrays of units, each unit led by a 2-byte length.
  constexpr std::size_t kFixedPart = 22;
  if (hvcCSize < kFixedPart + 1) return false;
  std::size_t at = kFixedPart + 1;
  for (int array = 0; array < hvcC[kFixedPart]; ++array) {
    if (hvcCSize - at < 3) return false;
    // Three bytes head each array: one that is skipped here, then the 16-bit number of units.
    const uint32_t units = BigEndian(hvcC + at + 1, 2);
    at += 3;
    for (uint32_t unit = 0; unit < units; ++unit) {
      if (hvcCSize - at < 2) return false;
      const uint32_t size = BigEndian(hvcC + at, 2);
      at += 2;
      if (size > hvcCSize - at) return false;
      // libheif passes over empty units.
      if (size > 0 && !each(hvcC + at, size)) return false;
      at += size;
    }
  }
  std::size_t next = 0;
  while (next < dataSize) {
    // One to three trailing bytes cannot hold a length; stopping leaves `next` short of dataSize,
    // which sets `dataCut` below.
    if (dataSize - next < 4) break;
    const uint32_t size = BigEndian(data + next, 4);
    next += 4;
    if (size > dataSize - next) break;
    if (!each(data + next, size)) return false;
    next += size;
  }
  if (dataCut) *dataCut = next < dataSize;
  return true;
}

}  // namespace fenmora
