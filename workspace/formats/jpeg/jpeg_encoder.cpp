#include "workspace/formats/jpeg/jpeg_encoder.h"

#include <jerror.h>

#include <new>

#include "workspace/formats/jpeg/jpeg_error_manager.h"

namespace fenmora {
namespace {

constexpr unsigned kApp1 = JPEG_APP0 + 1;
// What an APP1 segment can hold after its "Exif\0\0" header.
constexpr std::size_t kLargestExif = 65533 - 6;
constexpr std::size_t kChunk = 64 * 1024;

// A destination that appends to a byte vector, growing it a chunk at a time.
struct VectorDestination {
  jpeg_destination_mgr pub{};
  std::vector<uint8_t>* bytes = nullptr;
  std::size_t start = 0;  // where this chunk begins in `bytes`
};

VectorDestination& DestinationOf(j_compress_ptr cinfo) {
  return *reinterpret_cast<VectorDestination*>(cinfo->dest);
}

// Grows the vector without letting an exception reach libjpeg's C frames.
bool Grow(VectorDestination& dest) {
  try {
    dest.start = dest.bytes->size();
    dest.bytes->resize(dest.start + kChunk);
  } catch (const std::bad_alloc&) {
    return false;
  }
  dest.pub.next_output_byte = dest.bytes->data() + dest.start;
  dest.pub.free_in_buffer = kChunk;
  return true;
}

void InitDestination(j_compress_ptr cinfo) {
  if (!Grow(DestinationOf(cinfo))) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  // libjpeg calls this with the whole chunk filled.
  if (!Grow(DestinationOf(cinfo))) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto& dest = DestinationOf(cinfo);
  dest.bytes->resize(dest.start + kChunk - dest.pub.free_in_buffer);
}

struct Compressor {
  jpeg_compress_struct cinfo{};
  JpegErrorManager errors;
  VectorDestination destination;
  Compressor() { cinfo.err = InstallErrorManager(errors); }
  ~Compressor() { jpeg_destroy_compress(&cinfo); }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
};

// The whole compression; it keeps no C++ object with a destructor in its frame (see the error manager).
bool Compress(Compressor& c, const Raster& raster, const JpegSettings& settings,
              const std::vector<uint8_t>& app1, uint8_t* colourRow) {
  if (setjmp(c.errors.jump)) return false;
  auto& cinfo = c.cinfo;
  jpeg_create_compress(&cinfo);
  c.destination.pub.init_destination = InitDestination;
  c.destination.pub.empty_output_buffer = EmptyOutputBuffer;
  c.destination.pub.term_destination = TermDestination;
  cinfo.dest = &c.destination.pub;
  cinfo.image_width = static_cast<JDIMENSION>(raster.Width());
  cinfo.image_height = static_cast<JDIMENSION>(raster.Height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, settings.quality, TRUE);
  cinfo.optimize_coding = settings.optimize ? TRUE : FALSE;
  if (settings.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  if (!app1.empty()) jpeg_write_marker(&cinfo, kApp1, app1.data(), static_cast<unsigned>(app1.size()));
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg only reads the row.
    JSAMPROW row =
        const_cast<uint8_t*>(RgbRowOf(raster, static_cast<int32_t>(cinfo.next_scanline), colourRow));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  return true;
}

}  // namespace

const uint8_t* RgbRowOf(const Raster& raster, int32_t y, uint8_t* buffer) {
  const uint8_t* in = raster.ScanLine(y);
  if (raster.Format() != PixelFormat::Indexed8) return in;
  const auto& palette = raster.Palette();
  for (int32_t x = 0; x < raster.Width(); ++x) {
    const Rgb colour = in[x] < palette.size() ? palette[in[x]] : Rgb{};
    buffer[3 * x] = colour.red;
    buffer[3 * x + 1] = colour.green;
    buffer[3 * x + 2] = colour.blue;
  }
  return buffer;
}

void EncodeJpeg(const Raster& raster, std::vector<uint8_t>& encoded) {
  EncodeJpeg(raster, JpegSettings{}, encoded);
}

void EncodeJpeg(const Raster& raster, const JpegSettings& settings, std::vector<uint8_t>& encoded) {
  if (raster.IsEmpty()) return;
  std::vector<uint8_t> colourRow(raster.Format() == PixelFormat::Indexed8 ? raster.BytesPerLine() * 3 : 0);
  // The segment is made here, outside the setjmp frame; a block too large for one segment is not written.
  std::vector<uint8_t> app1;
  if (!settings.exif.empty() && settings.exif.size() <= kLargestExif) {
    app1.assign({'E', 'x', 'i', 'f', 0, 0});
    app1.insert(app1.end(), settings.exif.begin(), settings.exif.end());
  }
  Compressor c;
  c.destination.bytes = &encoded;
  c.destination.start = encoded.size();
  if (!Compress(c, raster, settings, app1, colourRow.data())) {
    encoded.clear();
    ThrowJpegFailure(c.errors);
  }
}

}  // namespace fenmora
