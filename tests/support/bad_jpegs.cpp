/*
 * Makes bad or unusual test files, mostly by editing a copy of a good JPEG's bytes, so the
 * caller's file stays as it was. Segments splits the file at its markers, the finders pick one
 * segment from that list or throw, and the editors patch, cut or repeat bytes at offsets counted
 * from it. Those offsets are used unchecked, so the input should be a well-formed JPEG.
 * ManyScanProgressive encodes its file with libjpeg instead, and PngBytes returns fixed bytes.
 */
#include "tests/support/bad_jpegs.h"

#include <algorithm>
#include <stdexcept>

#include "tests/support/jpeg_compressor.h"

namespace fenmora::test_support {
namespace {

bool IsRestart(uint8_t marker) {
  return marker >= 0xD0 && marker <= 0xD7;
}

// These markers have no length field, so Segments must not take the two bytes after them for one.
bool IsStandalone(uint8_t marker) {
  return marker == 0xD8 || marker == 0xD9 || marker == 0x01 || IsRestart(marker);
}

// SOF0..SOF15 without DHT (C4), JPG (C8) and DAC (CC), which share the range.
bool IsFrame(uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Where the entropy-coded data that starts at `from` ends: at the first marker that is neither a stuffed
// zero nor a restart marker.
std::size_t EndOfScanData(const Bytes& jpeg, std::size_t from) {
  // Both bytes of a stuffed zero or restart marker are stepped over. In 12 FF 00 34 FF D9 the pair
  // at 1 is skipped and the result is 4, the 0xFF of the end marker. Data with no marker after it
  // runs to the end of the file.
  for (std::size_t i = from; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] != 0xFF) continue;
    const uint8_t next = jpeg[i + 1];
    if (next == 0x00 || IsRestart(next)) {
      ++i;
      continue;
    }
    return i;
  }
  return jpeg.size();
}

// The end of a segment's own parameters (for a scan: where its entropy-coded data starts).
std::size_t HeaderEnd(const Bytes& jpeg, const Segment& segment) {
  // The length counts its own two bytes but not the marker's two: a scan at 100 with length 8 has
  // its data at 110. This needs a single 0xFF before the marker code, as Payload does.
  return segment.begin + 2 + ((jpeg[segment.begin + 2] << 8) | jpeg[segment.begin + 3]);
}

Segment FrameSegment(const Bytes& jpeg) {
  for (const Segment& s : Segments(jpeg)) {
    if (IsFrame(s.marker)) return s;
  }
  throw std::runtime_error("no frame header");
}

void PutBigEndian16(Bytes& bytes, std::size_t at, int value) {
  bytes[at] = static_cast<uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<uint8_t>(value);
}

}  // namespace

std::vector<Segment> Segments(const Bytes& jpeg) {
  std::vector<Segment> segments;
  // Bytes that do not open with SOI give an empty list, so the finders throw on them.
  if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return segments;
  segments.push_back({0xD8, 0, 2});
  std::size_t at = 2;
  while (at + 1 < jpeg.size() && jpeg[at] == 0xFF) {
    std::size_t m = at + 1;
    while (m < jpeg.size() && jpeg[m] == 0xFF) ++m;
    if (m >= jpeg.size()) break;
    const uint8_t marker = jpeg[m];
    std::size_t next = m + 1;
    if (!IsStandalone(marker)) {
      if (next + 2 > jpeg.size()) break;
      next += (jpeg[next] << 8) | jpeg[next + 1];
    }
    // A length that runs past the file is clamped, so a segment's end can always be used as an
    // offset into the bytes.
    next = std::min(next, jpeg.size());
    if (marker == 0xDA) next = EndOfScanData(jpeg, next);
    segments.push_back({marker, at, next});
    if (marker == 0xD9) break;
    at = next;
  }
  return segments;
}

Segment FirstSegment(const Bytes& jpeg, uint8_t marker) {
  for (const Segment& s : Segments(jpeg)) {
    if (s.marker == marker) return s;
  }
  throw std::runtime_error("no such marker in the file");
}

Bytes CutInFirstScan(const Bytes& jpeg, double fraction) {
  const Segment scan = FirstSegment(jpeg, 0xDA);
  const std::size_t data = HeaderEnd(jpeg, scan);
  // The fraction should lie in 0..1: with 1000 bytes of data, 0.5 keeps 500 and 0 keeps only what
  // comes before the data.
  const auto cut = data + static_cast<std::size_t>(static_cast<double>(scan.end - data) * fraction);
  return Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(cut));
}

Bytes CutAfterFirstScanHeader(const Bytes& jpeg, std::size_t dataBytes) {
  const std::size_t cut = HeaderEnd(jpeg, FirstSegment(jpeg, 0xDA)) + dataBytes;
  return Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(std::min(cut, jpeg.size())));
}

Bytes WithFrameSize(const Bytes& jpeg, int width, int height) {
  Bytes bytes = jpeg;
  const Segment frame = FrameSegment(jpeg);
  // The height comes before the width in a frame header, after the one byte of precision.
  PutBigEndian16(bytes, frame.Payload() + 1, height);
  PutBigEndian16(bytes, frame.Payload() + 3, width);
  return bytes;
}

Bytes ClaimingGigapixels(const Bytes& jpeg) {
  return WithSampling(WithFrameSize(jpeg, 49157, 27397), 0, 2, 3);
}

Bytes WithPrecision(const Bytes& jpeg, int bits) {
  Bytes bytes = jpeg;
  bytes[FrameSegment(jpeg).Payload()] = static_cast<uint8_t>(bits);
  return bytes;
}

Bytes WithFrameMarker(const Bytes& jpeg, uint8_t marker) {
  Bytes bytes = jpeg;
  bytes[FrameSegment(jpeg).begin + 1] = marker;
  return bytes;
}

Bytes WithSampling(const Bytes& jpeg, int component, int h, int v) {
  // Component 1 with 2 x 1 sampling puts 0x21 at payload offset 7 + 3 = 10. Each factor has four
  // bits, so it must stay below 16.
  Bytes bytes = jpeg;
  // Precision, height, width, component count, then (id, sampling, table) for each component.
  bytes[FrameSegment(jpeg).Payload() + 7 + 3 * static_cast<std::size_t>(component)] =
      static_cast<uint8_t>(h << 4 | v);
  return bytes;
}

Bytes WithBogusHuffmanTable(const Bytes& jpeg) {
  Bytes bytes = jpeg;
  // Sixteen counts of 200 claim 3200 codes, while a table can hold at most 256. The segment's
  // length is left alone, so the file still splits at the same places.
  const Segment table = FirstSegment(jpeg, 0xC4);
  // The class/id byte, then the number of codes of each length 1..16.
  for (std::size_t i = 1; i <= 16; ++i) bytes[table.Payload() + i] = 200;
  return bytes;
}

Bytes WithLastScanRepeated(const Bytes& jpeg, int times) {
  const auto segments = Segments(jpeg);
  const auto last =
      std::find_if(segments.rbegin(), segments.rend(), [](const Segment& s) { return s.marker == 0xDA; });
  if (last == segments.rend()) throw std::runtime_error("no scan");
  Bytes bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(last->end));
  for (int i = 0; i < times; ++i) {
    // The copies are taken from jpeg and not from bytes, whose storage may move as it grows. The
    // scan's segment stops before the next marker, so EOI is not repeated with it.
    bytes.insert(bytes.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(last->begin),
                 jpeg.begin() + static_cast<std::ptrdiff_t>(last->end));
  }
  bytes.insert(bytes.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(last->end), jpeg.end());
  return bytes;
}

Bytes ManyScanProgressive(int width, int height) {
  // libjpeg's 8-bit encoder takes successive approximation down from bit 10: eleven scans a coefficient.
  constexpr int kTopBit = 10;
  std::vector<jpeg_scan_info> scans;
  // Each scan refines the one before, so Ah must equal the previous Al: (0, 10), (10, 9), down to
  // (1, 0). That makes 64 x 11 = 704 scans, with the DC coefficient's first, as a progression
  // requires.
  for (int k = 0; k < DCTSIZE2; ++k) {
    for (int bit = kTopBit; bit >= 0; --bit) {
      jpeg_scan_info scan{};
      scan.comps_in_scan = 1;
      scan.Ss = scan.Se = k;
      scan.Ah = bit == kTopBit ? 0 : bit + 1;
      scan.Al = bit;
      scans.push_back(scan);
    }
  }
  JpegCompressor compressor;
  jpeg_compress_struct& cinfo = compressor.cinfo;
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  // Set after jpeg_set_defaults, which clears the script. libjpeg keeps only the pointer, so scans
  // must live until compression has finished.
  cinfo.scan_info = scans.data();
  cinfo.num_scans = static_cast<int>(scans.size());
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<std::size_t>(width));
  while (cinfo.next_scanline < cinfo.image_height) {
    for (int x = 0; x < width; ++x)
      row[static_cast<std::size_t>(x)] = static_cast<uint8_t>(x + cinfo.next_scanline);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  return compressor.Bytes();
}

Bytes WithDamagedScanData(const Bytes& jpeg, unsigned seed) {
  Bytes bytes = jpeg;
  const Segment scan = FirstSegment(jpeg, 0xDA);
  const std::size_t data = HeaderEnd(jpeg, scan);
  const std::size_t length = scan.end - data;
  // Shorter data is returned unchanged. From 8 bytes up, length / 2 is a valid divisor and the
  // byte before the chosen one is still scan data.
  if (length < 8) return bytes;
  unsigned state = seed * 2654435761u + 1;
  for (int k = 0; k < 16; ++k) {
    state = state * 1103515245u + 12345u;
    // The middle half of the data, away from the scan header and the end.
    const std::size_t at = data + length / 4 + (state >> 8) % (length / 2);
    // A 0xFF and the byte after it form a stuffed zero or a marker, so neither is touched. A flip
    // that itself yields 0xFF, such as 0xFE with its lowest bit changed, is replaced by 0x7F
    // below.
    if (bytes[at] == 0xFF || bytes[at - 1] == 0xFF) continue;
    bytes[at] ^= static_cast<uint8_t>(1u << (state >> 28 & 7));
    if (bytes[at] == 0xFF) bytes[at] = 0x7F;
  }
  return bytes;
}

Bytes WithRestartMarkersOutOfOrder(const Bytes& jpeg) {
  Bytes bytes = jpeg;
  const Segment scan = FirstSegment(jpeg, 0xDA);
  int found = 0;
  for (std::size_t i = HeaderEnd(jpeg, scan); i + 1 < scan.end; ++i) {
    if (bytes[i] != 0xFF) continue;
    if (IsRestart(bytes[i + 1])) {
      bytes[i + 1] ^= 1;  // RST0 <-> RST1, RST2 <-> RST3, ...
      ++found;
    }
    // Steps over the second byte of the pair, whether it was a stuffed zero or a restart marker.
    ++i;
  }
  if (found == 0) throw std::runtime_error("no restart markers");
  return bytes;
}

Bytes WithEmptyRestartIntervals(const Bytes& jpeg, int count) {
  const Segment interval = FirstSegment(jpeg, 0xDD);
  const Segment scan = FirstSegment(jpeg, 0xDA);
  Bytes bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(HeaderEnd(jpeg, scan)));
  // The restart interval must be defined before the first scan, because bytes now ends at that
  // scan's header.
  PutBigEndian16(bytes, interval.Payload(), 1);
  for (int i = 0; i < count; ++i) {
    bytes.push_back(0xFF);
    // The numbers run 0..7 and start again, so these markers are in the right order and only the
    // data between them is absent.
    bytes.push_back(static_cast<uint8_t>(0xD0 + i % 8));
  }
  bytes.push_back(0xFF);
  bytes.push_back(0xD9);
  return bytes;
}

Bytes PngBytes() {
  // A 2 x 2 RGB picture.
  return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44,
          0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xFD,
          0xD4, 0x9A, 0x73, 0x00, 0x00, 0x00, 0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8,
          0xCF, 0xC0, 0x00, 0x44, 0x0C, 0x60, 0xF2, 0x3F, 0x00, 0x1B, 0xF2, 0x03, 0xFD, 0xF3, 0xE7,
          0x4B, 0xB1, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
}

}  // namespace fenmora::test_support
