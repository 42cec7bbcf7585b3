/*
 * Paints and encodes small JPEG files with chosen colour spaces and coding options, and gives
 * tests temporary folders and whole-file reads and writes. Both encoders go through Encode, which
 * sets libjpeg up, then makes each row from black, given pixels or the gradient and converts it to
 * the file's components.
 */
#include "tests/support/jpeg_fixtures.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/jpeg_compressor.h"

namespace fenmora::test_support {

void FixtureColour(int x, int y, uint8_t rgb[3]) {
  rgb[0] = static_cast<uint8_t>((x * 3) & 0xFF);
  rgb[1] = static_cast<uint8_t>((y * 3) & 0xFF);
  rgb[2] = static_cast<uint8_t>(255 - ((x + y) & 0xFF));
}

namespace {

// `black` wins over `rgbPixels`, and the gradient is used when neither is set. `rgbPixels` must
// hold width * height * 3 bytes.
std::vector<uint8_t> Encode(const JpegFixture& f, const std::vector<uint8_t>* rgbPixels) {
  JpegCompressor compressor;
  jpeg_compress_struct& cinfo = compressor.cinfo;
  cinfo.image_width = static_cast<JDIMENSION>(f.width);
  cinfo.image_height = static_cast<JDIMENSION>(f.height);
  const bool cmyk = f.colours == FixtureColours::Cmyk || f.colours == FixtureColours::Ycck;
  cinfo.input_components = f.colours == FixtureColours::Gray ? 1 : (cmyk ? 4 : 3);
  cinfo.in_color_space = f.colours == FixtureColours::Gray ? JCS_GRAYSCALE : (cmyk ? JCS_CMYK : JCS_RGB);
  // The defaults are derived from in_color_space, so that is set before this call and every other
  // setting after it.
  jpeg_set_defaults(&cinfo);
  if (f.colours == FixtureColours::Ycck) jpeg_set_colorspace(&cinfo, JCS_YCCK);
  // Choosing the colour space switches the Adobe marker on for CMYK and YCCK, so the fixture's
  // choice must come later.
  if (cmyk) cinfo.write_Adobe_marker = f.adobeMarker;
  jpeg_set_quality(&cinfo, f.quality, TRUE);
  if (f.colours == FixtureColours::Rgb) {
    cinfo.comp_info[0].h_samp_factor = f.hSampling;
    cinfo.comp_info[0].v_samp_factor = f.vSampling;
  }
  if (f.progressive) jpeg_simple_progression(&cinfo);
  cinfo.arith_code = f.arithmetic;
  cinfo.restart_in_rows = f.restartRows;
  jpeg_start_compress(&cinfo, TRUE);
  if (!f.iccProfile.empty())
    jpeg_write_icc_profile(&cinfo, f.iccProfile.data(), static_cast<unsigned>(f.iccProfile.size()));
  std::vector<uint8_t> row(static_cast<std::size_t>(f.width) * cinfo.input_components);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < f.width; ++x) {
      uint8_t rgb[3];
      if (f.black) {
        rgb[0] = rgb[1] = rgb[2] = 0;
      } else if (rgbPixels) {
        const auto* p = rgbPixels->data() + (static_cast<std::size_t>(y) * f.width + x) * 3;
        rgb[0] = p[0], rgb[1] = p[1], rgb[2] = p[2];
      } else {
        FixtureColour(x, y, rgb);
      }
      uint8_t* out = row.data() + static_cast<std::size_t>(x) * cinfo.input_components;
      if (f.colours == FixtureColours::Gray) {
        // Gray takes the green value, so it varies by row only.
        out[0] = rgb[1];
      } else if (cmyk) {
        // Plain CMYK from the colour; Adobe's files store every value inverted.
        const uint8_t k = static_cast<uint8_t>(255 - std::max({rgb[0], rgb[1], rgb[2]}));
        for (int c = 0; c < 3; ++c) {
          // Black is taken out of each ink and the rest scaled to 0..255. At (10, 20) the colour
          // is 30, 60, 225: k is 30 and the inks are 221, 187, 0, stored inverted as 34, 68, 255,
          // 225. Pure black has k = 255 and would divide by zero.
          const int ink = k == 255 ? 0 : (255 - rgb[c] - k) * 255 / (255 - k);
          out[c] = static_cast<uint8_t>(f.adobeMarker ? 255 - ink : ink);
        }
        out[3] = static_cast<uint8_t>(f.adobeMarker ? 255 - k : k);
      } else {
        out[0] = rgb[0], out[1] = rgb[1], out[2] = rgb[2];
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  return compressor.Bytes();
}

}  // namespace

std::vector<uint8_t> MakeJpeg(const JpegFixture& fixture) {
  return Encode(fixture, nullptr);
}

std::vector<uint8_t> EncodeRgb(int width, int height, const std::vector<uint8_t>& rgb) {
  JpegFixture f;
  f.width = width;
  f.height = height;
  f.quality = 100;
  f.hSampling = f.vSampling = 1;
  return Encode(f, &rgb);
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "fenmora-test-XXXXXX").string();
  // mkdtemp replaces the X's in `pattern` itself with a unique ending, so the string holds the
  // real path afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken away the folder's permissions, which would block the removal. Errors are
  // ignored because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void WriteBytes(const std::string& fileName, const std::vector<uint8_t>& bytes) {
  std::ofstream out(fileName, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + fileName);
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadBytes(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::vector<uint8_t>> Snapshot(const std::filesystem::path& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    files[entry.path().string()] =
        entry.is_regular_file() ? ReadBytes(entry.path().string()) : std::vector<uint8_t>{};
  }
  return files;
}

std::string RealPhotoPath() {
  return FENMORA_TEST_DATA_DIR "/seeding_5312x2988.jpg";
}

}  // namespace fenmora::test_support
