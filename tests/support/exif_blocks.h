#pragma once

#include <cstdint>
#include <vector>

namespace fenmora::test_support {

// One IFD entry as it is written: the value field holds a SHORT in its first two bytes.
struct IfdEntry {
  uint16_t tag = 0x0112;
  uint16_t type = 3;  // SHORT
  uint32_t count = 1;
  uint32_t value = 1;
};

struct TiffLayout {
  bool bigEndian = false;
  std::vector<IfdEntry> entries;
  uint32_t ifdOffset = 8;  // where IFD0 starts, from the TIFF header
  uint32_t nextIfd = 0;    // the offset after IFD0's entries
  int16_t countDelta = 0;  // added to the written entry count, to make it lie
};

// A TIFF block (header and IFD0) as an Exif segment carries it.
std::vector<uint8_t> MakeTiff(const TiffLayout& layout);

// A TIFF block whose IFD0 holds just the Orientation tag with `value`.
std::vector<uint8_t> OrientationTiff(uint16_t value, bool bigEndian = false);

// The JPEG bytes with an APP1 segment of `payload` put right after the start-of-image marker. With
// `exifHeader` the payload is preceded by "Exif\0\0". `declaredLength`, when not 0, replaces the segment's
// true length field.
std::vector<uint8_t> WithApp1(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& payload,
                              bool exifHeader = true, uint16_t declaredLength = 0);

// A camera's Exif as a TIFF block: IFD0 with make "FenCam", model "Model X-100", orientation 6, software,
// DateTime "2024:02:03 04:05:06", artist "Ann Photographer", copyright "(c) 2024 Ann Photographer" and the
// pointers to the Exif IFD (DateTimeOriginal "2023:12:24 18:30:00", a user comment) and the GPS IFD (a
// position); IFD1 for a thumbnail.
std::vector<uint8_t> CameraExif(bool bigEndian);

}  // namespace fenmora::test_support
