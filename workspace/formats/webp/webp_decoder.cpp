#include "workspace/formats/webp/webp_decoder.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/error.h"
#include "base/messages.h"
#include "workspace/formats/jpeg/turn_upright.h"
#include "workspace/formats/webp/webp_frames.h"
#include "workspace/pixels/alpha.h"
#include "workspace/system/memory_budget.h"
#include "workspace/system/pixel_memory.h"

namespace fenmora {
namespace {

struct DemuxDelete {
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};
using Demuxer = std::unique_ptr<WebPDemuxer, DemuxDelete>;

[[noreturn]] void Refuse(const std::string& fileName, const std::string& reason) {
  throw Error(messages::WithFileNameAndReason(messages::kWebpError, fileName, reason));
}

// libwebp names its failures by code only.
const char* Reason(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_INVALID_PARAM:
      return "libwebp refused the decode's parameters";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "the picture's data is damaged";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "the file uses a feature libwebp does not support";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "the file ends before its picture does";
    default:
      return "the decode was stopped";
  }
}

void Check(VP8StatusCode status, const std::string& fileName) {
  if (status == VP8_STATUS_OK) return;
  if (status == VP8_STATUS_OUT_OF_MEMORY) throw Error(messages::kOutOfMemory);
  Refuse(fileName, Reason(status));
}

std::size_t Bytes(std::size_t perPixel, int32_t width, int32_t height) {
  return perPixel * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// The demuxer parses the container in place: the bytes must outlive it. It is made for every file, so that a
// container whose chunks or sizes do not add up is refused before any decode.
Demuxer OpenContainer(const uint8_t* data, std::size_t size, const std::string& fileName) {
  const WebPData bytes{data, size};
  Demuxer demux(WebPDemux(&bytes));
  if (!demux) Refuse(fileName, "the RIFF container's chunks do not add up to the file");
  return demux;
}

// The payload of the container's first chunk named `fourcc`, or an empty one.
WebPData ChunkOf(const WebPDemuxer* demux, const char fourcc[4]) {
  WebPChunkIterator chunk;
  WebPData payload{nullptr, 0};
  if (WebPDemuxGetChunk(demux, fourcc, 1, &chunk)) payload = chunk.chunk;
  WebPDemuxReleaseChunkIterator(&chunk);
  return payload;
}

Orientation OrientationOf(WebPData exif) {
  // Some writers keep the JPEG segment's "Exif\0\0" before the TIFF block.
  if (exif.size >= 6 && std::memcmp(exif.bytes, "Exif\0\0", 6) == 0) {
    exif.bytes += 6;
    exif.size -= 6;
  }
  return ReadTiffOrientation(exif.bytes, exif.size);
}

// An animation's frames, each picture the size its box says, and the canvas checked against what they cover.
// The first frame is decoded, so its data must be able to hold it before any buffer is made for it; a later
// frame whose data cannot hold its picture covers nothing. The demuxer refuses a frame past the canvas; the
// first frame's place is checked here again all the same, since the canvas's rows are written from it.
void ReadFrames(const uint8_t* data, std::size_t size, WebpHeader& header, const std::string& fileName) {
  std::vector<AnimationFrame> frames = AnimationFrames(data, size);
  if (frames.empty()) Refuse(fileName, "the animation's first frame cannot be decoded");
  for (const AnimationFrame& frame : frames) {
    if (!PictureFitsItsBox(frame))
      Refuse(fileName, "an animation frame's picture is not the size of its box");
  }
  const AnimationFrame& first = frames.front();
  header.firstFrame = {first.left, first.top, first.width, first.height};
  if (first.left + int64_t{first.width} > header.storedWidth ||
      first.top + int64_t{first.height} > header.storedHeight || PictureDataStatus(first) != VP8_STATUS_OK)
    Refuse(fileName, "the animation's first frame cannot be decoded");
  const int64_t canvas = int64_t{header.storedWidth} * header.storedHeight;
  if (canvas <= kCanvasAreaAlwaysAllowed) return;
  frames.erase(
      std::remove_if(frames.begin() + 1, frames.end(),
                     [](const AnimationFrame& frame) { return PictureDataStatus(frame) != VP8_STATUS_OK; }),
      frames.end());
  if (canvas > CoveredArea(frames) * kMostBackgroundPerFramePixel)
    Refuse(fileName, "the animation's canvas is far larger than its frames");
}

WebpHeader HeaderOf(const uint8_t* data, std::size_t size, const WebPDemuxer* demux,
                    const std::string& fileName) {
  WebPBitstreamFeatures features;
  Check(WebPGetFeatures(data, size, &features), fileName);
  WebpHeader header;
  header.storedWidth = static_cast<int32_t>(WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH));
  header.storedHeight = static_cast<int32_t>(WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT));
  header.animated = features.has_animation != 0;
  header.transparent = features.has_alpha != 0;
  const uint32_t flags = WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS);
  if (flags & ICCP_FLAG) {
    const WebPData profile = ChunkOf(demux, "ICCP");
    header.profile.bytes.assign(profile.bytes, profile.bytes + profile.size);
  }
  if (flags & EXIF_FLAG) header.orientation = OrientationOf(ChunkOf(demux, "EXIF"));
  if (header.storedWidth <= 0 || header.storedHeight <= 0) Refuse(fileName, "the picture has no pixels");
  if (header.animated) ReadFrames(data, size, header, fileName);
  const bool swapped = SwapsSides(header.orientation);
  header.width = swapped ? header.storedHeight : header.storedWidth;
  header.height = swapped ? header.storedWidth : header.storedHeight;
  return header;
}

// What libwebp holds while it decodes: up to a whole ARGB copy of the picture for a lossless one; for an
// animation, the first frame's RGBA pixels.
std::size_t LibwebpBytes(const WebpHeader& header) {
  if (header.animated) return Bytes(4, header.firstFrame.width, header.firstFrame.height);
  return Bytes(4, header.storedWidth, header.storedHeight);
}

// An animation's first frame, decoded on its own to RGBA as libwebp's animation decoder decodes it onto its
// canvas: a first frame is never blended with anything.
std::vector<uint8_t> DecodeFirstFrame(const uint8_t* data, std::size_t size, const WebpHeader& header,
                                      const std::string& fileName) {
  const std::vector<AnimationFrame> frames = AnimationFrames(data, size);
  if (frames.empty()) Refuse(fileName, "the animation cannot be read");
  const WebPData fragment{frames.front().picture, frames.front().pictureSize};
  const WebpFrame& first = header.firstFrame;
  std::vector<uint8_t> rgba(Bytes(4, first.width, first.height));
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) Refuse(fileName, "libwebp refused the decode's parameters");
  config.options.use_threads = 0;
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA = {rgba.data(), 4 * first.width, rgba.size()};
  const VP8StatusCode status = WebPDecode(fragment.bytes, fragment.size, &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK && status != VP8_STATUS_OUT_OF_MEMORY)
    Refuse(fileName, "the animation's first frame cannot be decoded");
  Check(status, fileName);
  return rgba;
}

// Columns [left, left + width) of row `y` of an animation's first frame on its canvas: background
// (transparent, so white) wherever the frame does not cover it, the frame's pixels laid over white where it
// does.
void ComposeCanvasRow(const WebpHeader& header, const std::vector<uint8_t>& frame, int32_t y, int32_t left,
                      int32_t width, uint8_t* out) {
  const WebpFrame& first = header.firstFrame;
  std::memset(out, 0xFF, Bytes(3, width, 1));
  if (y < first.top || y >= first.top + first.height) return;
  const int32_t from = std::max(left, first.left);
  const int32_t to = std::min(left + width, first.left + first.width);
  if (from >= to) return;
  FlattenOntoWhite(frame.data() + Bytes(4, first.width, y - first.top) + Bytes(4, from - first.left, 1),
                   out + Bytes(3, from - left, 1), static_cast<std::size_t>(to - from));
}

// The whole stored picture, laid over white when transparent.
Raster DecodeStored(const uint8_t* data, std::size_t size, const WebpHeader& header,
                    const std::string& fileName) {
  Raster stored(header.storedWidth, header.storedHeight);
  if (header.animated) {
    const std::vector<uint8_t> frame = DecodeFirstFrame(data, size, header, fileName);
    for (int32_t y = 0; y < stored.Height(); ++y)
      ComposeCanvasRow(header, frame, y, 0, stored.Width(), stored.MutableScanLine(y));
    return stored;
  }
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) Refuse(fileName, "libwebp refused the decode's parameters");
  config.options.use_threads = 0;
  std::unique_ptr<PixelMemory> rgba;
  WebPRGBABuffer& out = config.output.u.RGBA;
  config.output.is_external_memory = 1;
  if (header.transparent) {
    rgba = std::make_unique<PixelMemory>(Bytes(4, stored.Width(), stored.Height()));
    config.output.colorspace = MODE_RGBA;
    out.rgba = rgba->data();
    out.stride = 4 * stored.Width();
    out.size = rgba->size();
  } else {
    // The raster's rows are packed: libwebp writes straight into them.
    config.output.colorspace = MODE_RGB;
    out.rgba = stored.MutableScanLine(0);
    out.stride = 3 * stored.Width();
    out.size = Bytes(3, stored.Width(), stored.Height());
    PrefaultForWriting(out.rgba, out.size);
  }
  const VP8StatusCode status = WebPDecode(data, size, &config);
  WebPFreeDecBuffer(&config.output);
  Check(status, fileName);
  if (rgba) {
    for (int32_t y = 0; y < stored.Height(); ++y)
      FlattenOntoWhite(rgba->data() + Bytes(4, stored.Width(), y), stored.MutableScanLine(y),
                       static_cast<std::size_t>(stored.Width()));
  }
  return stored;
}

std::size_t WholeDecodeMemory(const WebpHeader& header) {
  const std::size_t rgb = Bytes(3, header.storedWidth, header.storedHeight);
  std::size_t total = rgb + LibwebpBytes(header);
  if (header.transparent && !header.animated) total += Bytes(4, header.storedWidth, header.storedHeight);
  return total;
}

}  // namespace

WebpHeader ReadWebpHeader(const uint8_t* data, std::size_t size, const std::string& fileName) {
  const Demuxer demux = OpenContainer(data, size, fileName);
  return HeaderOf(data, size, demux.get(), fileName);
}

Raster DecodeWebp(const uint8_t* data, std::size_t size, const std::string& fileName) {
  const WebpHeader header = ReadWebpHeader(data, size, fileName);
  const std::size_t turned =
      header.orientation == Orientation::Upright ? 0 : Bytes(3, header.storedWidth, header.storedHeight);
  CheckMemoryFor(WholeDecodeMemory(header) + turned);
  const Raster stored = DecodeStored(data, size, header, fileName);
  return TurnedUpright(stored, header.orientation);
}

Raster DecodeWebpRows(const uint8_t* data, std::size_t size, const std::string& fileName,
                      const std::vector<int32_t>& rows, int32_t left, int32_t width) {
  const WebpHeader header = ReadWebpHeader(data, size, fileName);
  CheckMemoryFor(WebpRowsMemory(header, rows.size(), width));
  if (header.animated) {
    // Only the listed part of the listed rows of the canvas is made.
    const std::vector<uint8_t> frame = DecodeFirstFrame(data, size, header, fileName);
    Raster kept(width, static_cast<int32_t>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i)
      ComposeCanvasRow(header, frame, rows[i], left, width, kept.MutableScanLine(static_cast<int32_t>(i)));
    return kept;
  }
  const Raster whole = DecodeStored(data, size, header, fileName);
  Raster kept(width, static_cast<int32_t>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i)
    CopyRect(kept, 0, static_cast<int32_t>(i), whole, {left, rows[i], left + width, rows[i] + 1});
  return kept;
}

std::size_t WebpRowsMemory(const WebpHeader& header, std::size_t rowCount, int32_t width) {
  const std::size_t kept = Bytes(3, width, 1) * rowCount;
  if (header.animated) return LibwebpBytes(header) + kept;
  return WholeDecodeMemory(header) + kept;
}

}  // namespace fenmora
