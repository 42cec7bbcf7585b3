/*
 * Writes a raster as a truecolour PNG through libspng, and reads the eXIf block back out of a
 * PNG's bytes with the chunk walk alone. Encoding runs in a fixed order: output option, header,
 * optional Exif, start of the image, rows from top to bottom, then the finished buffer.
 */
#include "workspace/formats/png/png_encoder.h"

#include <spng.h>

#include <cstdlib>
#include <memory>

#include "base/error.h"
#include "base/messages.h"
#include "workspace/formats/jpeg/jpeg_encoder.h"
#include "workspace/formats/png/png_chunks.h"

namespace fenmora {
namespace {

struct ContextDelete {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
struct BufferFree {
  void operator()(void* buffer) const { std::free(buffer); }
};

void Check(int status) {
  // SPNG_EOI is what libspng returns for the last row, so it counts as success.
  if (status == SPNG_OK || status == SPNG_EOI) return;
  if (status == SPNG_EMEM) throw Error(messages::kOutOfMemory);
  throw Error(messages::WithFileName(messages::kPictureNotEncoded, "PNG"), spng_strerror(status));
}

}  // namespace

std::vector<uint8_t> EncodePng(const Raster& raster, const std::vector<uint8_t>& exif) {
  if (raster.IsEmpty()) return {};
  const std::unique_ptr<spng_ctx, ContextDelete> context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) throw Error(messages::kOutOfMemory);
  spng_ctx* png = context.get();
  Check(spng_set_option(png, SPNG_ENCODE_TO_BUFFER, 1));
  spng_ihdr header{};
  header.width = static_cast<uint32_t>(raster.Width());
  header.height = static_cast<uint32_t>(raster.Height());
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  Check(spng_set_ihdr(png, &header));
  if (!exif.empty()) {
    // libspng copies nothing: the block must outlive the encode, which it does here.
    spng_exif chunk{exif.size(), const_cast<char*>(reinterpret_cast<const char*>(exif.data()))};
    Check(spng_set_exif(png, &chunk));
  }
  // With no pixels given, this only starts the image; the rows follow one by one, and the finalize
  // flag has the file's end written after the last.
  Check(spng_encode_image(png, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE));
  // Room for one indexed row spread to RGB, three bytes for each index; left empty for other
  // formats.
  std::vector<uint8_t> colourRow(raster.Format() == PixelFormat::Indexed8 ? raster.BytesPerLine() * 3 : 0);
  const std::size_t rowBytes = std::size_t{3} * static_cast<std::size_t>(raster.Width());
  for (int32_t y = 0; y < raster.Height(); ++y) {
    const uint8_t* row = RgbRowOf(raster, y, colourRow.data());
    Check(spng_encode_row(png, const_cast<uint8_t*>(row), rowBytes));
  }
  std::size_t length = 0;
  int status = SPNG_OK;
  // The finished buffer passes to the caller, who must free it with free(); the context no longer
  // owns it.
  const std::unique_ptr<void, BufferFree> buffer(spng_get_png_buffer(png, &length, &status));
  Check(status);
  if (!buffer) throw Error(messages::kOutOfMemory);
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer.get());
  return {bytes, bytes + length};
}

std::vector<uint8_t> ReadPngExif(const uint8_t* data, std::size_t size) {
  std::vector<uint8_t> exif;
  ForEachPngChunk(data, size, [&](const PngChunk& chunk) {
    if (!chunk.Is("eXIf")) return true;
    // The data starts 8 bytes into the chunk, after its length and type. A block cut short by the
    // end of the bytes is dropped whole.
    if (chunk.present == chunk.length) exif.assign(data + chunk.at + 8, data + chunk.at + 8 + chunk.present);
    return false;
  });
  return exif;
}

}  // namespace fenmora
