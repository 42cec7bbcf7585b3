// A progressive photo cut short shows what its first scans say, as libjpeg's default decode shows it: where
// the later scans' coefficients are missing, block smoothing estimates them from the neighbouring DC values,
// and the program keeps that estimate rather than flat blocks.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/bad_jpegs.h"
#include "tests/support/reference_jpegs.h"
#include "workspace/formats/jpeg/jpeg_decoder.h"

namespace fenmora {
namespace {

using test_support::Bytes;

struct ErrorExit {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg's decode of `jpeg` to RGB with every setting at its default, as far as the data goes.
std::vector<uint8_t> LibjpegRgb(const Bytes& jpeg, int& width, int& height) {
  jpeg_decompress_struct cinfo;
  ErrorExit errors;
  cinfo.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = [](j_common_ptr c) {
    std::longjmp(reinterpret_cast<ErrorExit*>(c->err)->jump, 1);
  };
  errors.manager.output_message = [](j_common_ptr) {};
  std::vector<uint8_t> rgb;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    throw std::runtime_error("libjpeg refused the file");
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  width = static_cast<int>(cinfo.output_width);
  height = static_cast<int>(cinfo.output_height);
  rgb.resize(std::size_t(width) * height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = rgb.data() + std::size_t(cinfo.output_scanline) * width * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return rgb;
}

// The file cut `dataBytes` into its scan number `scan` (counted from 0), with no EOI.
Bytes CutInScan(const Bytes& jpeg, int scan, std::size_t dataBytes) {
  int seen = 0;
  for (const test_support::Segment& segment : test_support::Segments(jpeg)) {
    if (segment.marker != 0xDA || seen++ != scan) continue;
    const std::size_t header = 2 + (std::size_t(jpeg[segment.begin + 2]) << 8 | jpeg[segment.begin + 3]);
    return Bytes(jpeg.begin(),
                 jpeg.begin() + static_cast<std::ptrdiff_t>(segment.begin + header + dataBytes));
  }
  throw std::runtime_error("the file has too few scans");
}

TEST(ProgressiveCut, DecodesAsLibjpegsDefaultDecodeWithBlockSmoothing) {
  test_support::Encoding encoding;
  encoding.progressive = true;
  encoding.hSampling = encoding.vSampling = 2;
  const Bytes photo = test_support::Encode(test_support::NoisePixels(96, 80, 3), encoding);
  const struct Case {
    const char* name;
    Bytes jpeg;
  } cases[] = {
      {"only the first scan (DC only)", CutInScan(photo, 1, 0)},
      {"cut in the middle of the third scan", CutInScan(photo, 2, 40)},
      {"cut in the middle of the fifth scan", CutInScan(photo, 4, 200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int width = 0, height = 0;
    const std::vector<uint8_t> expected = LibjpegRgb(c.jpeg, width, height);
    const Raster decoded = DecodeJpeg(c.jpeg.data(), c.jpeg.size(), 24);
    ASSERT_EQ(decoded.Width(), width);
    ASSERT_EQ(decoded.Height(), height);
    ASSERT_EQ(decoded.Format(), PixelFormat::Rgb24);
    EXPECT_EQ(std::memcmp(decoded.ScanLine(0), expected.data(), expected.size()), 0);
  }
}

}  // namespace
}  // namespace fenmora
