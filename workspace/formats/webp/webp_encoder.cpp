/*
 * Turns a raster into the bytes of a lossy WebP file, built wholly in memory. EncodeWebp takes
 * packed RGB rows from PackedRgb, imports them into a libwebp picture and encodes that into a
 * memory writer, whose bytes it copies out. When there is EXIF data, WithExif then passes the
 * finished file through libwebp's muxer to add the chunk. A libwebp call that reports failure ends
 * in Refuse, which throws.
 */
#include "workspace/formats/webp/webp_encoder.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <memory>

#include "base/error.h"
#include "base/messages.h"
#include "workspace/formats/jpeg/jpeg_encoder.h"

namespace fenmora {
namespace {

const char* Reason(WebPEncodingError error) {
  switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_ENC_ERROR_BAD_DIMENSION:
      return "a WebP picture's sides are at most 16383 pixels";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
      return "the picture is too large for one WebP partition";
    default:
      return "libwebp could not encode the picture";
  }
}

[[noreturn]] void Refuse(const char* reason) {
  throw Error(messages::WithFileName(messages::kPictureNotEncoded, "WebP"), reason);
}

struct PictureFree {
  void operator()(WebPPicture* picture) const { WebPPictureFree(picture); }
};
struct WriterClear {
  void operator()(WebPMemoryWriter* writer) const { WebPMemoryWriterClear(writer); }
};
struct MuxDelete {
  void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

// The raster's pixels as packed RGB rows: its own for a 24-bit raster.
const uint8_t* PackedRgb(const Raster& raster, std::vector<uint8_t>& buffer) {
  // Row 0's address stands for the whole picture, so the rows must follow each other without
  // padding, as the import's stride of Width() * 3 expects.
  if (raster.Format() == PixelFormat::Rgb24) return raster.ScanLine(0);
  // This equals the import's stride only when a pixel takes one byte: a row of 100 pixels is 100
  // bytes here and 300 as RGB.
  const std::size_t rowBytes = raster.BytesPerLine() * 3;
  buffer.resize(rowBytes * static_cast<std::size_t>(raster.Height()));
  for (int32_t y = 0; y < raster.Height(); ++y)
    RgbRowOf(raster, y, buffer.data() + rowBytes * static_cast<std::size_t>(y));
  return buffer.data();
}

std::vector<uint8_t> WithExif(const std::vector<uint8_t>& image, const std::vector<uint8_t>& exif) {
  const WebPData imageData{image.data(), image.size()};
  // The 0 tells the muxer not to copy, so `image` must outlive `mux`; the same holds for `exif`
  // below.
  const std::unique_ptr<WebPMux, MuxDelete> mux(WebPMuxCreate(&imageData, 0));
  if (!mux) Refuse("libwebp's muxer could not read the encoded picture");
  const WebPData exifData{exif.data(), exif.size()};
  WebPData assembled{nullptr, 0};
  if (WebPMuxSetChunk(mux.get(), "EXIF", &exifData, 0) != WEBP_MUX_OK ||
      WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK) {
    WebPDataClear(&assembled);
    Refuse("libwebp's muxer could not add the EXIF chunk");
  }
  std::vector<uint8_t> bytes(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  return bytes;
}

}  // namespace

std::vector<uint8_t> EncodeWebp(const Raster& raster, int quality, const std::vector<uint8_t>& exif) {
  if (raster.IsEmpty()) return {};
  WebPConfig config;
  if (!WebPConfigInit(&config)) Refuse("libwebp's version does not match its header");
  config.quality = static_cast<float>(quality);
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) Refuse("libwebp's version does not match its header");
  // The struct lives on the stack: the owner frees only the buffers libwebp hangs on it, on a
  // throw too.
  const std::unique_ptr<WebPPicture, PictureFree> pictureOwner(&picture);
  picture.width = raster.Width();
  picture.height = raster.Height();
  std::vector<uint8_t> packed;
  const uint8_t* rgb = PackedRgb(raster, packed);
  if (!WebPPictureImportRGB(&picture, rgb, raster.Width() * 3)) Refuse(Reason(picture.error_code));
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  const std::unique_ptr<WebPMemoryWriter, WriterClear> writerOwner(&writer);
  // WebPMemoryWrite finds its writer through `custom_ptr`, so both must be set before WebPEncode.
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  if (!WebPEncode(&config, &picture)) Refuse(Reason(picture.error_code));
  std::vector<uint8_t> image(writer.mem, writer.mem + writer.size);
  return exif.empty() ? image : WithExif(image, exif);
}

}  // namespace fenmora
