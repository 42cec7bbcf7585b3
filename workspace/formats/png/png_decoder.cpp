#include "workspace/formats/png/png_decoder.h"

#include <spng.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/error.h"
#include "base/messages.h"
#include "workspace/formats/jpeg/turn_upright.h"
#include "workspace/formats/png/png_chunks.h"
#include "workspace/formats/png/png_size_claim.h"
#include "workspace/pixels/alpha.h"
#include "workspace/system/memory_budget.h"
#include "workspace/system/pixel_memory.h"
#include "workspace/system/work_stop.h"

namespace fenmora {
namespace {

constexpr uint8_t kGray = 0, kPalette = 3, kGrayAlpha = 4, kRgbAlpha = 6;

// What libspng keeps besides our buffers while it decodes: a few scanline buffers (up to 8 bytes a pixel for
// 16-bit RGBA) and zlib's window and state.
std::size_t LibspngBytes(int32_t width) {
  return 3 * (8 * static_cast<std::size_t>(width) + 1) + (std::size_t{64} << 10);
}

struct ContextFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

[[noreturn]] void Refuse(const std::string& fileName, const std::string& reason) {
  throw Error(messages::WithFileNameAndReason(messages::kPngError, fileName, reason));
}

void Check(int code, const std::string& fileName) {
  if (code == SPNG_OK) return;
  if (code == SPNG_EMEM) throw Error(messages::kOutOfMemory);
  const char* reason = spng_strerror(code);
  Refuse(fileName, reason && *reason ? reason : "unknown error");
}

// An optional chunk: there, or not there, or a failure to read the chunks up to it.
bool Found(int code, const std::string& fileName) {
  if (code == SPNG_ECHUNKAVAIL) return false;
  Check(code, fileName);
  return true;
}

unsigned Channels(uint8_t colourType) {
  switch (colourType) {
    case kGray:
    case kPalette:
      return 1;
    case kGrayAlpha:
      return 2;
    case kRgbAlpha:
      return 4;
    default:
      return 3;
  }
}

std::size_t Bytes(std::size_t perPixel, int32_t width, int32_t height) {
  return perPixel * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// The file's bytes as libspng reads them when one chunk is left out: from `position` on, skipping
// [skipFrom, skipTo).
struct BytesWithoutAChunk {
  const uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t skipFrom = 0;
  std::size_t skipTo = 0;
  std::size_t position = 0;
};

int ReadWithoutTheChunk(spng_ctx*, void* user, void* destination, std::size_t length) {
  auto& source = *static_cast<BytesWithoutAChunk*>(user);
  auto* out = static_cast<uint8_t*>(destination);
  while (length > 0) {
    if (source.position == source.skipFrom) source.position = source.skipTo;
    if (source.position >= source.size) return SPNG_IO_EOF;
    const std::size_t end = source.position < source.skipFrom ? source.skipFrom : source.size;
    const std::size_t count = std::min(length, end - source.position);
    std::memcpy(out, source.data + source.position, count);
    source.position += count;
    out += count;
    length -= count;
  }
  return 0;
}

// A PNG opened by libspng over the bytes, which must outlive it, with its header facts read.
struct OpenedPng {
  Context context;
  PngHeader header;
  // Set when libspng reads through it, not straight from the bytes.
  std::unique_ptr<BytesWithoutAChunk> reader;
};

// The whole iCCP chunk (length, type, data and CRC) among the chunks before the image data, or an empty span.
std::pair<std::size_t, std::size_t> ProfileChunk(const uint8_t* data, std::size_t size) {
  constexpr std::size_t kFrame = 12;  // length, type and CRC
  std::pair<std::size_t, std::size_t> found{0, 0};
  ForEachPngChunk(data, size, [&](const PngChunk& chunk) {
    const std::uint64_t end = chunk.at + kFrame + chunk.length;
    if (end > size || chunk.Is("IDAT")) return false;
    if (chunk.Is("iCCP")) found = {chunk.at, static_cast<std::size_t>(end)};
    return !chunk.Is("iCCP");
  });
  return found;
}

// The size claim is checked on the IHDR chunk's bytes as they stand (the sniffer found it right after the
// signature), before libspng works anything out from them.
void CheckSizeClaim(const uint8_t* data, std::size_t size, const std::string& fileName) {
  constexpr std::size_t kIhdrData = 16, kIhdrEnd = kIhdrData + 13;
  if (size < kIhdrEnd) return;  // libspng refuses it
  const uint8_t* ihdr = data + kIhdrData;
  const std::uint64_t inflated =
      InflatedBytes(PngNumber(ihdr), PngNumber(ihdr + 4), Channels(ihdr[9]), ihdr[8], ihdr[12] != 0);
  if (!IdatCanHold(IdatBytes(data, size), inflated)) Refuse(fileName, messages::kPngTooSmallReason);
}

// Thrown by OpenWith when a chunk before the image data is past libspng's limits.
struct ChunkPastTheLimits {};

// Opens the PNG through `reader` when there is one, else straight over the bytes.
OpenedPng OpenWith(const uint8_t* data, std::size_t size, std::unique_ptr<BytesWithoutAChunk> reader,
                   const std::string& fileName) {
  OpenedPng png;
  png.context.reset(spng_ctx_new(0));
  spng_ctx* context = png.context.get();
  if (!context) throw Error(messages::kOutOfMemory);
  Check(spng_set_chunk_limits(context, kMaxPngChunkBytes, kMaxPngChunkCache), fileName);
  png.reader = std::move(reader);
  if (png.reader) {
    Check(spng_set_png_stream(context, ReadWithoutTheChunk, png.reader.get()), fileName);
  } else {
    Check(spng_set_png_buffer(context, data, size), fileName);
  }
  const auto check = [&](int code) {
    if (code == SPNG_ECHUNK_LIMITS) throw ChunkPastTheLimits{};
    return code;
  };
  spng_ihdr ihdr{};
  Check(check(spng_get_ihdr(context, &ihdr)), fileName);
  PngHeader& header = png.header;
  // libspng refuses a side past 2^31 - 1.
  header.storedWidth = static_cast<int32_t>(ihdr.width);
  header.storedHeight = static_cast<int32_t>(ihdr.height);
  header.interlaced = ihdr.interlace_method != 0;
  spng_trns trns{};
  header.transparent = ihdr.color_type == kGrayAlpha || ihdr.color_type == kRgbAlpha ||
                       Found(check(spng_get_trns(context, &trns)), fileName);
  spng_iccp iccp{};
  if (Found(check(spng_get_iccp(context, &iccp)), fileName) && iccp.profile) {
    const auto* profile = reinterpret_cast<const uint8_t*>(iccp.profile);
    header.profile.bytes.assign(profile, profile + iccp.profile_len);
    const bool gray = ihdr.color_type == kGray || ihdr.color_type == kGrayAlpha;
    header.profile.kind = gray ? ColourKind::Gray : ColourKind::Rgb;
  }
  spng_exif exif{};
  if (Found(check(spng_get_exif(context, &exif)), fileName) && exif.data)
    header.orientation = ReadTiffOrientation(reinterpret_cast<const uint8_t*>(exif.data), exif.length);
  const bool swapped = SwapsSides(header.orientation);
  header.width = swapped ? header.storedHeight : header.storedWidth;
  header.height = swapped ? header.storedWidth : header.storedHeight;
  return png;
}

// A colour profile past libspng's limits (a chunk over 4 MB, or one that inflates past what libspng may keep)
// is left out, as a profile that cannot be used is: the picture is read without it. Any other chunk past the
// limits refuses the file.
OpenedPng OpenPng(const uint8_t* data, std::size_t size, const std::string& fileName) {
  CheckSizeClaim(data, size, fileName);
  const auto refuse = [&] { Refuse(fileName, spng_strerror(SPNG_ECHUNK_LIMITS)); };
  try {
    return OpenWith(data, size, nullptr, fileName);
  } catch (const ChunkPastTheLimits&) {
  }
  const auto [from, to] = ProfileChunk(data, size);
  if (from == to) refuse();
  try {
    return OpenWith(data, size,
                    std::make_unique<BytesWithoutAChunk>(
                        BytesWithoutAChunk{.data = data, .size = size, .skipFrom = from, .skipTo = to}),
                    fileName);
  } catch (const ChunkPastTheLimits&) {
    refuse();
  }
  return {};  // not reached: refuse() throws
}

int OutputFormat(const PngHeader& header) {
  return header.transparent ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
}

int DecodeFlags(const PngHeader& header) {
  return header.transparent ? SPNG_DECODE_TRNS : 0;
}

// Reads the chunks after the picture's rows up to IEND: the image data's CRC is checked there, and whatever
// follows the picture is held to the same limits.
void ReadToTheEnd(OpenedPng& png, const std::string& fileName) {
  Check(spng_decode_chunks(png.context.get()), fileName);
}

// Decodes rows one after another, handing each to `take(y, row)`; a transparent picture's rows come in RGBA.
template <typename Take>
void DecodeRowByRow(OpenedPng& png, uint8_t* row, const std::string& fileName, Take take) {
  const PngHeader& header = png.header;
  spng_ctx* context = png.context.get();
  Check(spng_decode_image(context, nullptr, 0, OutputFormat(header),
                          DecodeFlags(header) | SPNG_DECODE_PROGRESSIVE),
        fileName);
  const std::size_t rowBytes = (header.transparent ? 4 : 3) * static_cast<std::size_t>(header.storedWidth);
  for (int32_t y = 0; y < header.storedHeight; ++y) {
    ThrowIfWorkStopped();
    uint8_t* out = take.Destination(y, row);
    const int code = spng_decode_row(context, out, rowBytes);
    // The last row ends the image.
    if (code != SPNG_EOI || y + 1 != header.storedHeight) Check(code, fileName);
    take.Took(y, out);
  }
  ReadToTheEnd(png, fileName);
}

// Decodes a picture that is not transparent straight into the raster's rows, which are packed; one that is
// not interlaced a row at a time, so that a stop asked of the work ends it at the next row.
void DecodeOpaque(OpenedPng& png, Raster& stored, const std::string& fileName) {
  std::size_t length = 0;
  Check(spng_decoded_image_size(png.context.get(), SPNG_FMT_RGB8, &length), fileName);
  const std::size_t bytes = stored.BytesPerLine() * static_cast<std::size_t>(stored.Height());
  if (length != bytes) Refuse(fileName, "the decoded picture is not the size its header gives");
  uint8_t* pixels = stored.MutableScanLine(0);
  PrefaultForWriting(pixels, bytes);
  if (png.header.interlaced) {
    Check(spng_decode_image(png.context.get(), pixels, length, SPNG_FMT_RGB8, 0), fileName);
    ReadToTheEnd(png, fileName);
    return;
  }
  struct IntoRows {
    Raster& stored;
    uint8_t* Destination(int32_t y, uint8_t*) const { return stored.MutableScanLine(y); }
    void Took(int32_t, const uint8_t*) const {}
  };
  DecodeRowByRow(png, nullptr, fileName, IntoRows{stored});
}

// The whole stored picture, laid over white when transparent.
Raster DecodeStored(OpenedPng& png, const std::string& fileName) {
  const PngHeader& header = png.header;
  Raster stored(header.storedWidth, header.storedHeight);
  if (!header.transparent) {
    DecodeOpaque(png, stored, fileName);
    return stored;
  }
  if (!header.interlaced) {
    struct IntoRaster {
      Raster& stored;
      uint8_t* Destination(int32_t, uint8_t* row) const { return row; }
      void Took(int32_t y, const uint8_t* rgba) const {
        FlattenOntoWhite(rgba, stored.MutableScanLine(y), static_cast<std::size_t>(stored.Width()));
      }
    };
    std::vector<uint8_t> row(Bytes(4, header.storedWidth, 1));
    DecodeRowByRow(png, row.data(), fileName, IntoRaster{stored});
    return stored;
  }
  // Adam7 passes land all over the picture: its RGBA is decoded whole, then laid over white.
  std::size_t length = 0;
  Check(spng_decoded_image_size(png.context.get(), SPNG_FMT_RGBA8, &length), fileName);
  if (length != Bytes(4, header.storedWidth, header.storedHeight))
    Refuse(fileName, "the decoded picture is not the size its header gives");
  PixelMemory rgba(length);
  Check(spng_decode_image(png.context.get(), rgba.data(), length, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS),
        fileName);
  ReadToTheEnd(png, fileName);
  for (int32_t y = 0; y < header.storedHeight; ++y) {
    FlattenOntoWhite(rgba.data() + Bytes(4, header.storedWidth, y), stored.MutableScanLine(y),
                     static_cast<std::size_t>(header.storedWidth));
  }
  return stored;
}

// What a whole decode takes: the stored raster, an interlaced transparent picture's RGBA, the upright copy.
std::size_t WholeDecodeMemory(const PngHeader& header) {
  const std::size_t rgb = Bytes(3, header.storedWidth, header.storedHeight);
  std::size_t total = rgb + LibspngBytes(header.storedWidth);
  if (header.transparent && header.interlaced) total += Bytes(4, header.storedWidth, header.storedHeight);
  if (header.orientation != Orientation::Upright) total += rgb;
  return total;
}

}  // namespace

PngHeader ReadPngHeader(const uint8_t* data, std::size_t size, const std::string& fileName) {
  return OpenPng(data, size, fileName).header;
}

Raster DecodePng(const uint8_t* data, std::size_t size, const std::string& fileName) {
  OpenedPng png = OpenPng(data, size, fileName);
  CheckMemoryFor(WholeDecodeMemory(png.header));
  const Raster stored = DecodeStored(png, fileName);
  return TurnedUpright(stored, png.header.orientation);
}

Raster DecodePngRows(const uint8_t* data, std::size_t size, const std::string& fileName,
                     const std::vector<int32_t>& rows) {
  OpenedPng png = OpenPng(data, size, fileName);
  const PngHeader& header = png.header;
  CheckMemoryFor(PngRowsMemory(header, rows.size()));
  Raster kept(header.storedWidth, static_cast<int32_t>(rows.size()));
  if (header.interlaced) {
    const Raster whole = DecodeStored(png, fileName);
    for (std::size_t i = 0; i < rows.size(); ++i)
      CopyRect(kept, 0, static_cast<int32_t>(i), whole, {0, rows[i], whole.Width(), rows[i] + 1});
    return kept;
  }
  // Listed rows of an opaque picture are decoded straight into their place; the others, and a transparent
  // picture's rows, into one row of our own.
  struct KeepListed {
    Raster& kept;
    const std::vector<int32_t>& rows;
    bool transparent;
    std::size_t next = 0;
    bool Listed(int32_t y) const { return next < rows.size() && rows[next] == y; }
    uint8_t* Destination(int32_t y, uint8_t* row) {
      return Listed(y) && !transparent ? kept.MutableScanLine(static_cast<int32_t>(next)) : row;
    }
    void Took(int32_t y, const uint8_t* out) {
      if (!Listed(y)) return;
      if (transparent)
        FlattenOntoWhite(out, kept.MutableScanLine(static_cast<int32_t>(next)),
                         static_cast<std::size_t>(kept.Width()));
      ++next;
    }
  };
  std::vector<uint8_t> row(Bytes(header.transparent ? 4 : 3, header.storedWidth, 1));
  KeepListed keep{kept, rows, header.transparent};
  DecodeRowByRow(png, row.data(), fileName, keep);
  return kept;
}

std::size_t PngRowsMemory(const PngHeader& header, std::size_t rowCount) {
  const std::size_t kept = Bytes(3, header.storedWidth, 1) * rowCount;
  if (header.interlaced) {
    PngHeader stored = header;
    stored.orientation = Orientation::Upright;
    return WholeDecodeMemory(stored) + kept;
  }
  return kept + Bytes(4, header.storedWidth, 1) + LibspngBytes(header.storedWidth);
}

}  // namespace fenmora
