// The one content sniffer that the loader, the batch and the window's drops share: first bytes in, JPEG,
// HEIF or neither out, whatever the file's name.
#include "workspace/formats/photo_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fenmora {
namespace {

using Bytes = std::vector<uint8_t>;

// An ftyp box of `size` (as its size field says) with these brands: major, minor version 0, compatible.
Bytes Ftyp(const std::string& major, const std::vector<std::string>& compatible, int size = -1) {
  // Sixteen bytes come before the compatible brands: the size field, the type, the major brand and
  // the minor version, four each. With two compatible brands the true size is 24.
  const auto actual = static_cast<uint32_t>(16 + 4 * compatible.size());
  // Only a negative size asks for the true length, since 0 is a value that a row needs to write.
  // The bytes after the field are the same either way.
  const uint32_t field = size < 0 ? actual : static_cast<uint32_t>(size);
  // Box sizes are big-endian. The braces take the four chars as a list, so zero bytes are kept
  // where a C string would end at the first.
  std::string box = {static_cast<char>(field >> 24), static_cast<char>(field >> 16),
                     static_cast<char>(field >> 8), static_cast<char>(field)};
  box += "ftyp" + major + std::string(4, '\0');
  for (const std::string& brand : compatible) box += brand;
  // The length of 8 keeps the leading zeros. When the size field is 0 these bytes lie inside the
  // box too, so they must spell no HEIF brand.
  box += std::string("\0\0\0\x08meta", 8);  // what follows the box
  return Bytes(box.begin(), box.end());
}

struct Row {
  const char* description;
  Bytes bytes;
  PhotoFormat format;
};

// The size field bounds the compatible brands alone. At 20, isom in bytes 16 to 19 is inside and
// mif1 at byte 20 is out; at 9 no compatible brand counts, yet a major brand of heic still
// decides.
TEST(SniffPhotoFormat, DecidesFromTheFirstBytes) {
  const Row rows[] = {
      {"a JPEG's start-of-image and another marker", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16}, PhotoFormat::Jpeg},
      {"only those three bytes", {0xFF, 0xD8, 0xFF}, PhotoFormat::Jpeg},
      {"a start-of-image marker alone", {0xFF, 0xD8}, PhotoFormat::Unknown},
      {"start-of-image and no marker after it", {0xFF, 0xD8, 0x00, 0xFF}, PhotoFormat::Unknown},
      {"an empty file", {}, PhotoFormat::Unknown},
      {"a PNG", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, PhotoFormat::Unknown},
      {"an iPhone's HEIC", Ftyp("heic", {"mif1", "MiHE", "MiPr", "miaf", "MiHB", "heic"}), PhotoFormat::Heif},
      {"heix, a 10-bit HEIC", Ftyp("heix", {"mif1", "heix"}), PhotoFormat::Heif},
      {"an image sequence (hevc)", Ftyp("hevc", {}), PhotoFormat::Heif},
      {"heim", Ftyp("heim", {}), PhotoFormat::Heif},
      {"heis", Ftyp("heis", {}), PhotoFormat::Heif},
      {"hevm", Ftyp("hevm", {}), PhotoFormat::Heif},
      {"hevs", Ftyp("hevs", {}), PhotoFormat::Heif},
      {"msf1", Ftyp("msf1", {}), PhotoFormat::Heif},
      {"AVIF", Ftyp("avif", {"mif1", "miaf"}), PhotoFormat::Heif},
      {"an AVIF sequence", Ftyp("avis", {}), PhotoFormat::Heif},
      {"an unknown major brand with mif1 among the compatible", Ftyp("xxxx", {"isom", "mif1"}),
       PhotoFormat::Heif},
      {"an MP4 video", Ftyp("isom", {"isom", "iso2", "avc1", "mp41"}), PhotoFormat::Unknown},
      {"a QuickTime movie", Ftyp("qt  ", {"qt  "}), PhotoFormat::Unknown},
      {"brands in another case", Ftyp("HEIC", {"MIF1"}), PhotoFormat::Unknown},
      {"a HEIF brand just past the box's end", Ftyp("isom", {"isom", "mif1"}, 20), PhotoFormat::Unknown},
      {"a box size of 0 runs to the end of the bytes", Ftyp("isom", {"isom", "avif"}, 0), PhotoFormat::Heif},
      {"a box size too small for its fields", Ftyp("isom", {"mif1"}, 9), PhotoFormat::Unknown},
      {"a HEIF major brand in a box too small", Ftyp("heic", {}, 9), PhotoFormat::Heif},
      {"a file cut inside the major brand", Bytes{0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i'},
       PhotoFormat::Unknown},
      {"another box first", Bytes{0, 0, 0, 16, 'm', 'o', 'o', 'v', 'h', 'e', 'i', 'c', 0, 0, 0, 0},
       PhotoFormat::Unknown},
  };
  for (const Row& row : rows) {
    // The empty row may pass a null pointer with a size of 0, so the size has to be checked before
    // any byte is read.
    EXPECT_EQ(SniffPhotoFormat(row.bytes.data(), row.bytes.size()), row.format) << row.description;
  }
}

TEST(SniffPhotoFormat, LooksNoFurtherThanItsFirstBytes) {
  // These brands fill the limit to within three bytes, and the 16 bytes before them push mif1
  // beyond it, whatever the limit's value.
  std::vector<std::string> brands(kPhotoSniffBytes / 4, "isom");
  brands.push_back("mif1");  // beyond what a drop reads of the file
  // The size field covers mif1 and the whole buffer is passed on, so only the sniffer's own limit
  // can keep the answer from being Heif.
  const Bytes bytes = Ftyp("isom", brands);
  EXPECT_EQ(SniffPhotoFormat(bytes.data(), bytes.size()), PhotoFormat::Unknown);
}

}  // namespace
}  // namespace fenmora
