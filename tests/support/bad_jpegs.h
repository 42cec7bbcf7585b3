#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Damaged and hostile files made from a good one by editing its bytes: the tests' bad-input table and the
// fuzzer's seed corpus are built from these, so both cover the same ground.
namespace fenmora::test_support {

using Bytes = std::vector<uint8_t>;

// One marker segment of a JPEG file: [begin, end) from its 0xFF. A scan's segment runs on over its
// entropy-coded data up to the next marker that is not a restart marker.
struct Segment {
  uint8_t marker = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
  // Where the segment's parameters (after the length) or the scan's header parameters start.
  std::size_t Payload() const { return begin + 4; }
};

// The file's segments in order, from SOI to EOI (or as far as the bytes go).
std::vector<Segment> Segments(const Bytes& jpeg);

// The first segment with `marker`; throws std::runtime_error when there is none.
Segment FirstSegment(const Bytes& jpeg, uint8_t marker);

// The file cut `fraction` of the way into its first scan's entropy-coded data (no EOI).
Bytes CutInFirstScan(const Bytes& jpeg, double fraction);

// The file cut `dataBytes` into its first scan's entropy-coded data (no EOI).
Bytes CutAfterFirstScanHeader(const Bytes& jpeg, std::size_t dataBytes);

// The frame header (any SOFn) claiming another width and height; nothing else changes.
Bytes WithFrameSize(const Bytes& jpeg, int width, int height);

// The frame header claiming 49157 x 27397 pixels with 2 x 3 luma sampling, 1.35 gigapixels, and nothing
// else changed: made from a small progressive file, the shape of a 613-byte file met in the wild that made
// decoders take gigabytes and seconds before they found its scans empty.
Bytes ClaimingGigapixels(const Bytes& jpeg);

// The frame header claiming another sample precision (12 for a 12-bit file).
Bytes WithPrecision(const Bytes& jpeg, int bits);

// The frame marker replaced, e.g. 0xC3 for a lossless file.
Bytes WithFrameMarker(const Bytes& jpeg, uint8_t marker);

// The sampling factors of one component (0 for luma) in the frame header replaced.
Bytes WithSampling(const Bytes& jpeg, int component, int h, int v);

// The first Huffman table claiming more codes than it could have.
Bytes WithBogusHuffmanTable(const Bytes& jpeg);

// The last scan (header and data) repeated `times` more times before EOI: a progressive file with
// thousands of scans, each of which makes the decoder pass over the whole image again.
Bytes WithLastScanRepeated(const Bytes& jpeg, int times);

// A gray progressive file of `width` x `height` whose every coefficient is sent one bit at a time: a
// valid progression of 704 scans, more than any real file has.
Bytes ManyScanProgressive(int width, int height);

// Bytes in the middle of the first scan's entropy-coded data flipped, without making new markers.
Bytes WithDamagedScanData(const Bytes& jpeg, unsigned seed);

// A file made with restart markers whose restart markers are numbered out of order.
Bytes WithRestartMarkersOutOfOrder(const Bytes& jpeg);

// A file made with a restart interval, changed to one MCU a restart interval, whose first scan holds
// `count` empty restart intervals: every MCU then makes libjpeg warn about missing data.
Bytes WithEmptyRestartIntervals(const Bytes& jpeg, int count);

// The signature and header chunk of a PNG file.
Bytes PngBytes();

}  // namespace fenmora::test_support
