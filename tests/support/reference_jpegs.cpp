/*
 * Turns raw samples into JPEG files and JPEG files back into samples by driving libjpeg directly.
 * Each decode builds a Decompress, which reads the header, then sets its output options, starts
 * the decompressor, drains it through ReadAll and finishes it. That order matters: libjpeg takes
 * the options at the start, and the output size and colormap are read only after it. Encode
 * follows the same pattern, with its settings made before the compressor starts.
 */
#include "tests/support/reference_jpegs.h"

#include <stdexcept>

#include "tests/support/jpeg_compressor.h"

namespace fenmora::test_support {
namespace {

// libjpeg knows only the address of `pub`; it must stay the first member for the cast in
// CountWarning to reach the counter beside it.
struct CountingErrors {
  jpeg_error_mgr pub{};
  int warnings = 0;
};

void CountWarning(j_common_ptr cinfo, int level) {
  // libjpeg gives warnings the level -1 and trace messages 0 or more, so traces are not counted.
  if (level < 0) ++reinterpret_cast<CountingErrors*>(cinfo->err)->warnings;
}

// libjpeg fails here only on a file the caller made wrong; the exception ends the test or fuzz input at once.
// Its warnings are counted, not printed.
struct Decompress {
  jpeg_decompress_struct cinfo{};
  CountingErrors errors;
  explicit Decompress(const std::vector<uint8_t>& jpeg) {
    // The error manager has to be in place before jpeg_create_decompress, which may already report
    // an error through it.
    cinfo.err = ThrowingErrors(errors.pub);
    errors.pub.emit_message = CountWarning;
    jpeg_create_decompress(&cinfo);
    // libjpeg reads straight from the vector's memory, so `jpeg` must outlive this object.
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
  }
  ~Decompress() { jpeg_destroy_decompress(&cinfo); }
};

// Reads every output row of a started decompressor.
Pixels ReadAll(jpeg_decompress_struct& cinfo) {
  Pixels image;
  image.width = static_cast<int>(cinfo.output_width);
  image.height = static_cast<int>(cinfo.output_height);
  image.components = cinfo.output_components;
  // A row is packed without padding: 19 RGB pixels take 57 bytes. Quantised output has one
  // component, a colormap index a pixel.
  const std::size_t stride =
      static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.components);
  image.samples.resize(stride * static_cast<std::size_t>(image.height));
  // jpeg_read_scanlines moves output_scanline on by the rows it delivered, which both ends the
  // loop and places the next row.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = image.samples.data() + static_cast<std::size_t>(cinfo.output_scanline) * stride;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  return image;
}

}  // namespace

std::vector<uint8_t> Encode(const Pixels& pixels, const Encoding& encoding) {
  JpegCompressor c;
  c.cinfo.image_width = static_cast<JDIMENSION>(pixels.width);
  c.cinfo.image_height = static_cast<JDIMENSION>(pixels.height);
  c.cinfo.input_components = pixels.components;
  c.cinfo.in_color_space =
      pixels.components == 1 ? JCS_GRAYSCALE : (pixels.components == 4 ? JCS_CMYK : JCS_RGB);
  // The defaults depend on in_color_space, so that is set first, and they overwrite the other
  // settings, so those all come after.
  jpeg_set_defaults(&c.cinfo);
  // This call resets the sampling factors and the Adobe marker flag as well, so it must come
  // before both are set below.
  if (pixels.components == 4 && encoding.ycck) jpeg_set_colorspace(&c.cinfo, JCS_YCCK);
  if (pixels.components == 4) c.cinfo.write_Adobe_marker = encoding.adobeMarker;
  jpeg_set_quality(&c.cinfo, encoding.quality, TRUE);
  // Replaces libjpeg's default of 2 x 2 for the luma of a YCbCr file. With hSampling and vSampling
  // both 2, chroma is stored at half width and half height.
  for (int i = 0; i < c.cinfo.num_components; ++i) {
    c.cinfo.comp_info[i].h_samp_factor = i == 0 ? encoding.hSampling : 1;
    c.cinfo.comp_info[i].v_samp_factor = i == 0 ? encoding.vSampling : 1;
  }
  // The scan script is built for the components as they stand, so the colour space must be settled
  // by now.
  if (encoding.progressive) jpeg_simple_progression(&c.cinfo);
  c.cinfo.arith_code = encoding.arithmetic;
  c.cinfo.restart_in_rows = encoding.restartRows;
  // A nonzero restart_in_rows makes libjpeg work out the interval itself at the start, so the
  // count in MCUs matters only without it.
  if (encoding.restartRows == 0) c.cinfo.restart_interval = static_cast<unsigned>(encoding.restartMcus);
  jpeg_start_compress(&c.cinfo, TRUE);
  const std::size_t stride = static_cast<std::size_t>(pixels.width) * pixels.components;
  while (c.cinfo.next_scanline < c.cinfo.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(pixels.samples.data()) + c.cinfo.next_scanline * stride;
    jpeg_write_scanlines(&c.cinfo, &row, 1);
  }
  jpeg_finish_compress(&c.cinfo);
  return c.Bytes();
}

Pixels NoisePixels(int width, int height, int components) {
  Pixels pixels{width, height, components, {}};
  pixels.samples.resize(static_cast<std::size_t>(width) * height * components);
  uint32_t state = 12345;
  for (uint8_t& sample : pixels.samples) {
    // Unsigned arithmetic wraps modulo 2^32, which keeps the sequence the same everywhere. The
    // sample is the top byte because the low bits of such a generator repeat after short periods;
    // the first state is 87628868, giving the sample 5.
    state = state * 1664525u + 1013904223u;
    sample = static_cast<uint8_t>(state >> 24);
  }
  return pixels;
}

GrayDecode DecodeGrayWithLibjpeg(const std::vector<uint8_t>& jpeg, bool quantised) {
  Decompress d(jpeg);
  if (d.cinfo.jpeg_color_space != JCS_GRAYSCALE) throw std::runtime_error("gray reference: not grayscale");
  d.cinfo.do_block_smoothing = TRUE;
  if (quantised) {
    d.cinfo.quantize_colors = TRUE;
    d.cinfo.desired_number_of_colors = 236;
  }
  jpeg_start_decompress(&d.cinfo);
  GrayDecode result;
  result.image = ReadAll(d.cinfo);
  if (quantised) {
    // Copied while the decompressor is still active, since libjpeg owns the colormap. An index i
    // in the image stands for the gray level levels[i].
    for (int i = 0; i < d.cinfo.actual_number_of_colors; ++i) result.levels.push_back(d.cinfo.colormap[0][i]);
  }
  jpeg_finish_decompress(&d.cinfo);
  // Read after the finish, so that warnings given while the rest of the file is consumed count
  // too.
  result.warnings = d.errors.warnings;
  return result;
}

Pixels DecodeWithLibjpeg(const std::vector<uint8_t>& jpeg) {
  Decompress d(jpeg);
  d.cinfo.do_block_smoothing = TRUE;
  const J_COLOR_SPACE stored = d.cinfo.jpeg_color_space;
  // CMYK and YCCK both come out as four components, because libjpeg itself has no conversion from
  // them to RGB.
  d.cinfo.out_color_space = stored == JCS_GRAYSCALE
                                ? JCS_GRAYSCALE
                                : (stored == JCS_CMYK || stored == JCS_YCCK ? JCS_CMYK : JCS_RGB);
  jpeg_start_decompress(&d.cinfo);
  Pixels image = ReadAll(d.cinfo);
  jpeg_finish_decompress(&d.cinfo);
  return image;
}

GrayDecode DecodeRgbWithLibjpeg(const std::vector<uint8_t>& jpeg) {
  Decompress d(jpeg);
  d.cinfo.do_block_smoothing = TRUE;
  d.cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d.cinfo);
  GrayDecode result;
  result.image = ReadAll(d.cinfo);
  jpeg_finish_decompress(&d.cinfo);
  result.warnings = d.errors.warnings;
  return result;
}

namespace {

Pixels DecodeScaled(const std::vector<uint8_t>& jpeg, int scale, J_COLOR_SPACE space) {
  Decompress d(jpeg);
  d.cinfo.out_color_space = space;
  d.cinfo.scale_num = 1;
  // libjpeg rounds the scaled size up: a width of 100 at 1/8 gives 13. ReadAll takes the size from
  // the started decompressor, so it needs no rounding of its own.
  d.cinfo.scale_denom = static_cast<unsigned>(scale);
  jpeg_start_decompress(&d.cinfo);
  Pixels image = ReadAll(d.cinfo);
  jpeg_finish_decompress(&d.cinfo);
  return image;
}

}  // namespace

Pixels DecodeToRgb(const std::vector<uint8_t>& jpeg, int scale) {
  return DecodeScaled(jpeg, scale, JCS_RGB);
}

Pixels DecodeToGray(const std::vector<uint8_t>& jpeg, int scale) {
  return DecodeScaled(jpeg, scale, JCS_GRAYSCALE);
}

}  // namespace fenmora::test_support
