// The end of a file's data: rows filled in after it are the bytes libjpeg's own decode gives, and a file
// whose data ends before a thousandth of the picture it claims is refused, by the window's decode and the
// batch's alike.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/messages.h"
#include "tests/support/bad_jpegs.h"
#include "tests/support/error_text.h"
#include "tests/support/exif_blocks.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/reference_jpegs.h"
#include "workspace/formats/jpeg/jpeg_decoder.h"
#include "workspace/formats/jpeg/speed_levers.h"
#include "workspace/pictures/phone_picture.h"

namespace fenmora {
namespace {

using test_support::Bytes;
using test_support::Encoding;
using test_support::ErrorOf;
namespace bad = test_support;

// --- Truncated files: every row equals libjpeg's own decode of the same bytes. ---

// Cut `dataBytes` into the first scan's data, or just after its `restartMarker`th restart marker: the data
// then ends on a boundary between rows of MCUs.
Bytes CutAfterRestartMarker(const Bytes& jpeg, int restartMarker) {
  const bad::Segment scan = bad::FirstSegment(jpeg, 0xDA);
  int seen = 0;
  for (std::size_t i = scan.Payload(); i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7 && ++seen == restartMarker)
      return Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(i + 2));
  }
  throw std::runtime_error("not that many restart markers");
}

struct TruncatedRow {
  const char* name;
  int components;
  Encoding encoding;
  double cut;          // how far into the first scan's data, or 0 to cut after a restart marker
  bool filled = true;  // whether the rows after the data's end are filled in rather than decoded
};

void PrintTo(const TruncatedRow& row, std::ostream* out) {
  *out << row.name;
}

constexpr int kWidth = 203, kHeight = 171;

const TruncatedRow kTruncated[] = {
    {"Colour444MidRow", 3, {.hSampling = 1, .vSampling = 1}, 0.3},
    {"Colour422MidRow", 3, {.hSampling = 2, .vSampling = 1}, 0.3},
    {"Colour420MidRow", 3, {.hSampling = 2, .vSampling = 2}, 0.45},
    {"Colour12MidRow", 3, {.hSampling = 1, .vSampling = 2}, 0.3},
    {"Colour420RestartsMidRow", 3, {.restartRows = 1, .hSampling = 2, .vSampling = 2}, 0.3},
    {"Colour420RestartEveryMcuMidRow", 3, {.restartMcus = 1, .hSampling = 2, .vSampling = 2}, 0.2},
    {"Colour420AtRowBoundary", 3, {.restartRows = 1, .hSampling = 2, .vSampling = 2}, 0},
    {"Colour422AtRowBoundary", 3, {.restartRows = 1, .hSampling = 2, .vSampling = 1}, 0},
    {"GrayMidRow", 1, {}, 0.3},
    {"Gray2x2MidRow", 1, {.hSampling = 2, .vSampling = 2}, 0.5},
    {"GrayAtRowBoundary", 1, {.restartRows = 1}, 0},
    // The arithmetic decoder reads zeros on past the data's end and decodes them: nothing is filled in.
    {"ArithmeticColour420MidRow", 3, {.arithmetic = true, .hSampling = 2, .vSampling = 2}, 0.3, false},
    {"ArithmeticGrayMidRow", 1, {.arithmetic = true}, 0.3, false},
    {"ArithmeticRestartsAtRowBoundary", 3, {.arithmetic = true, .restartRows = 1}, 0, false},
};

class Truncated : public ::testing::TestWithParam<TruncatedRow> {};

// The window's decode in one piece and split in two, and the batch's decode of every row, each against
// libjpeg's decode: the gray quantiser's indices for a gray file, RGB for a colour one.
TEST_P(Truncated, EveryRowIsLibjpegsOwn) {
  const TruncatedRow& row = GetParam();
  const Bytes intact =
      test_support::Encode(test_support::NoisePixels(kWidth, kHeight, row.components), row.encoding);
  const Bytes cut = row.cut > 0 ? bad::CutInFirstScan(intact, row.cut) : CutAfterRestartMarker(intact, 4);
  const test_support::GrayDecode reference = row.components == 1
                                                 ? test_support::DecodeGrayWithLibjpeg(cut, true)
                                                 : test_support::DecodeRgbWithLibjpeg(cut);
  const std::size_t rowBytes = std::size_t{kWidth} * static_cast<std::size_t>(row.components);
  const auto expectRows = [&](const Raster& raster, const char* path) {
    ASSERT_EQ(raster.Width(), kWidth) << path;
    ASSERT_EQ(raster.Height(), kHeight) << path;
    for (int32_t y = 0; y < kHeight; ++y) {
      ASSERT_EQ(std::memcmp(raster.ScanLine(y), reference.image.samples.data() + rowBytes * std::size_t(y),
                            rowBytes),
                0)
          << path << ", row " << y;
    }
  };
  const int filledBefore = FilledDecodes();
  {
    const ScopedLevers whole({.split = SpeedLevers::Split::Never});
    expectRows(DecodeJpeg(cut.data(), cut.size(), 24), "whole");
  }
  {
    const ScopedLevers split({.split = SpeedLevers::Split::Always, .splitRow = 48});
    expectRows(DecodeJpeg(cut.data(), cut.size(), 24), "split");
  }
  std::vector<int32_t> rows(kHeight);
  for (int32_t y = 0; y < kHeight; ++y) rows[std::size_t(y)] = y;
  expectRows(DecodeJpegRows(cut.data(), cut.size(), rows), "batch");
  if (row.filled) {
    EXPECT_GE(FilledDecodes() - filledBefore, 3) << "every path filled rows in";
  } else {
    EXPECT_EQ(FilledDecodes(), filledBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Truncated, ::testing::ValuesIn(kTruncated),
                         [](const auto& info) { return std::string(info.param.name); });

// A gray picture one MCU wide with a restart marker before every MCU, cut in its first rows: past the cut
// libjpeg warns once for every restart marker it cannot find, and beyond 1000 warnings the file is too
// damaged. The fill counts them as libjpeg does, to the warning.
Bytes CutColumn(int rows) {
  const Bytes intact = test_support::Encode(test_support::NoisePixels(8, 8 * rows, 1), {.restartMcus = 1});
  return CutAfterRestartMarker(intact, 3);
}

TEST(TruncatedWarnings, AreCountedAsLibjpegGivesThem) {
  const int warnings = test_support::DecodeGrayWithLibjpeg(CutColumn(900), true).warnings;
  // A row more gives a warning more: the first picture gives libjpeg's last accepted warning, the second one
  // too many.
  const int acceptedRows = 900 + (1000 - warnings);
  ASSERT_EQ(test_support::DecodeGrayWithLibjpeg(CutColumn(acceptedRows), true).warnings, 1000);
  for (const int rows : {acceptedRows, acceptedRows + 1}) {
    const Bytes cut = CutColumn(rows);
    const std::string expected = rows == acceptedRows ? "" : messages::kTooManyWarnings;
    const std::vector<int32_t> lastRow{8 * rows - 1};
    EXPECT_EQ(ErrorOf([&] { DecodeJpeg(cut.data(), cut.size(), 24); }), expected) << rows << " rows";
    EXPECT_EQ(ErrorOf([&] { DecodeJpegRows(cut.data(), cut.size(), lastRow); }), expected) << rows << " rows";
  }
}

// --- Claims the data never backs: a real photo's scan data under a frame header claiming a gigapixel. ---

Bytes RealPhoto(const Encoding& encoding) {
  static const test_support::Pixels photo =
      test_support::DecodeToRgb(test_support::ReadBytes(test_support::RealPhotoPath()), 4);
  return test_support::Encode(photo, encoding);
}

Bytes RealGrayPhoto(const Encoding& encoding) {
  static const test_support::Pixels photo =
      test_support::DecodeToGray(test_support::ReadBytes(test_support::RealPhotoPath()), 4);
  return test_support::Encode(photo, encoding);
}

struct ClaimRow {
  const char* name;
  std::function<Bytes()> make;
};

void PrintTo(const ClaimRow& row, std::ostream* out) {
  *out << row.name;
}

const ClaimRow kClaims[] = {
    {"Huffman422RestartEveryMcu",
     [] {
       return bad::WithFrameSize(RealPhoto({.restartMcus = 1, .hSampling = 2, .vSampling = 1}), 32767, 65500);
     }},
    {"Huffman420",
     [] { return bad::WithFrameSize(RealPhoto({.hSampling = 2, .vSampling = 2}), 65500, 32768); }},
    {"Huffman420RestartRows",
     [] {
       return bad::WithFrameSize(RealPhoto({.restartRows = 1, .hSampling = 2, .vSampling = 2}), 32767, 65500);
     }},
    {"HuffmanGray", [] { return bad::WithFrameSize(RealGrayPhoto({}), 65500, 32768); }},
    {"Arithmetic420",
     [] {
       return bad::WithFrameSize(RealPhoto({.arithmetic = true, .hSampling = 2, .vSampling = 2}), 65500,
                                 32768);
     }},
    {"Arithmetic12",
     [] {
       return bad::WithFrameSize(RealPhoto({.arithmetic = true, .hSampling = 1, .vSampling = 2}), 65500,
                                 32768);
     }},
    {"ArithmeticRestartRows",
     [] { return bad::WithFrameSize(RealPhoto({.arithmetic = true, .restartRows = 1}), 32767, 65500); }},
    {"ExifTurnedHuffman420",
     [] {
       const Bytes photo = bad::WithFrameSize(RealPhoto({.hSampling = 2, .vSampling = 2}), 65500, 32768);
       return test_support::WithApp1(photo, test_support::OrientationTiff(6));
     }},
};

class UnbackedClaim : public ::testing::TestWithParam<ClaimRow> {};

TEST_P(UnbackedClaim, IsRefusedByTheWindowAndTheBatchAlike) {
  PhotoFile photo;
  photo.bytes = GetParam().make();
  photo.header = ReadJpegHeader(photo.bytes.data(), photo.bytes.size());
  const std::string window = ErrorOf([&] { DecodeJpeg(photo.bytes.data(), photo.bytes.size(), 24); });
  // Where this machine's memory cannot hold the window's raster, the window refuses it for that first.
  if (window != messages::kOutOfMemory) {
    EXPECT_EQ(window, messages::kFileTooSmall);
  }
  EXPECT_EQ(ErrorOf([&] { EncodePhonePicture(photo, PictureTarget{}); }), messages::kFileTooSmall);
}

INSTANTIATE_TEST_SUITE_P(Table, UnbackedClaim, ::testing::ValuesIn(kClaims),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fenmora
