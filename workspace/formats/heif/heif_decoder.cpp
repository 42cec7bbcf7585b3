#include "workspace/formats/heif/heif_decoder.h"

#include <libheif/heif.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "base/error.h"
#include "base/messages.h"
#include "workspace/formats/heif/grid_tiles.h"
#include "workspace/formats/heif/hevc_pictures.h"
#include "workspace/formats/heif/thumbnail_check.h"
#include "workspace/system/memory_budget.h"
#include "workspace/system/pixel_memory.h"

namespace fenmora {
namespace {

// libheif's decode of a photo peaks near four times the photo's 3·W·H RGB bytes for a 10-bit photo (its
// 16-bit YCbCr planes, an intermediate 16-bit RGB image, the 8-bit one) and near two and a half for an
// 8-bit one. The budget counts four.
constexpr std::size_t kLibheifRgbCopies = 4;

// libheif's own number of tile threads, which its bare decode uses.
constexpr int kTileThreads = 4;

struct ContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct NclxFree {
  void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;
using Image = std::unique_ptr<heif_image, ImageRelease>;

std::size_t RgbBytes(int32_t width, int32_t height) {
  return std::size_t{3} * static_cast<std::size_t>(std::max(width, 0)) *
         static_cast<std::size_t>(std::max(height, 0));
}

std::string HeifMessage(const std::string& fileName, const std::string& reason) {
  return messages::WithFileNameAndReason(messages::kHeifError, fileName, reason);
}

// What libheif's size refusal means where it comes: any image's side past what a size can hold while the
// boxes are read, the primary image's canvas past its limit (see LimitCanvas) while it is decoded.
constexpr char kSideTooLong[] = "an image in the file has a side of 2^31 pixels or more";
constexpr char kCanvasTooLarge[] = "the primary image's canvas is larger than its header's size";

// libheif's messages are its own strings, valid while the context lives: the text is copied into the Error.
// Its size refusal names the limit it was given; ours says the same in words that never change.
void Check(const heif_error& error, const std::string& fileName, const char* sizeRefusal = kSideTooLong) {
  if (error.code == heif_error_Ok) return;
  if (error.code == heif_error_Memory_allocation_error && error.subcode == heif_suberror_Unspecified)
    throw Error(messages::kOutOfMemory);
  if (error.subcode == heif_suberror_Security_limit_exceeded) throw Error(HeifMessage(fileName, sizeRefusal));
  const std::string reason = error.message && *error.message ? error.message : "unknown error";
  throw Error(HeifMessage(fileName, reason));
}

// The primary image of a file read by libheif, which reads the bytes in place: they must outlive it.
struct Primary {
  Context context;
  Handle handle;
  int32_t width = 0;  // upright, after the file's crop (clap) and rotation
  int32_t height = 0;
  int32_t storedWidth = 0;  // as coded, before them: what libheif decodes, then crops and turns
  int32_t storedHeight = 0;
};

// Reads the file's boxes and its primary image's sizes. Reading allocates nothing photo-sized, so libheif
// is given no size limit there (its refusal would name a number of ours, and refuse a file whose other
// images, tiles or thumbnails are larger than the primary one). What it allocates is the primary image's
// canvas when it decodes it: see LimitCanvas.
Primary OpenPrimary(const uint8_t* data, std::size_t size, const std::string& fileName) {
  FillNewHevcPictures();
  Primary primary;
  primary.context.reset(heif_context_alloc());
  if (!primary.context) throw Error(messages::kOutOfMemory);
  heif_context* context = primary.context.get();
  heif_context_set_maximum_image_size_limit(context, INT_MAX);
  // Tiles are decoded on this thread unless DecodeImage finds threads safe for the file.
  heif_context_set_max_decoding_threads(context, 0);
  Check(heif_context_read_from_memory_without_copy(context, data, size, nullptr), fileName);
  heif_image_handle* handle = nullptr;
  Check(heif_context_get_primary_image_handle(context, &handle), fileName);
  primary.handle.reset(handle);
  primary.width = heif_image_handle_get_width(handle);
  primary.height = heif_image_handle_get_height(handle);
  primary.storedWidth = heif_image_handle_get_ispe_width(handle);
  primary.storedHeight = heif_image_handle_get_ispe_height(handle);
  // Every image must declare its size (its ispe box); without it libheif gives 0 x 0 (or, past 2^31, a
  // negative side), and neither the memory a decode takes nor the picture's fit can be known before it.
  if (primary.width <= 0 || primary.height <= 0 || primary.storedWidth <= 0 || primary.storedHeight <= 0)
    throw Error(HeifMessage(fileName, "the primary image's header gives no size"));
  return primary;
}

uint32_t BigEndian32(const uint8_t* at) {
  return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | uint32_t{at[3]};
}

// The longest side that any ispe box (an image's size: the primary's, a tile's, a thumbnail's, another
// image's) in the file's top-level meta box declares; 0 when there is none. The boxes are found by their
// fixed form (20 bytes, "ispe", version 0), not parsed: libheif has read the file already, and a box
// found this way can only allow a larger canvas, which the memory check below then has to allow too.
uint32_t LongestDeclaredSide(const uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  while (size - at >= 8) {
    uint64_t boxSize = BigEndian32(data + at);
    std::size_t header = 8;
    if (boxSize == 1 && size - at >= 16) {
      boxSize = uint64_t{BigEndian32(data + at + 8)} << 32 | BigEndian32(data + at + 12);
      header = 16;
    } else if (boxSize == 0) {
      boxSize = size - at;
    }
    if (boxSize < header) return 0;
    const std::size_t end = boxSize > size - at ? size : at + static_cast<std::size_t>(boxSize);
    if (std::memcmp(data + at + 4, "meta", 4) == 0) {
      uint32_t longest = 0;
      for (std::size_t box = at + header; end - box >= 20; ++box) {
        if (BigEndian32(data + box) == 20 && std::memcmp(data + box + 4, "ispe", 4) == 0 &&
            data[box + 8] == 0)
          longest = std::max({longest, BigEndian32(data + box + 12), BigEndian32(data + box + 16)});
      }
      return longest;
    }
    at = end;
  }
  return 0;
}

// libheif decodes every tile of a grid, and allocates the grid's canvas, at the size the file gives, and
// a grid's own data may name a canvas far larger than its header says (a 1.5 KB file took 25 s and 5 GB).
// libheif refuses, before allocating it, any image or canvas with a side past its limit: the limit is the
// longest side the file declares for any image (a grid's tiles may be larger than a small photo's
// canvas: libheif's encoder stores a 1 x 1 photo as a 64 x 64 tile) or that the primary image's header
// gives. When that is longer than the primary image's own sides, a square canvas of it must fit in the
// memory budget too, or the photo is refused as too large for memory.
void LimitCanvas(const Primary& primary, const uint8_t* data, std::size_t size) {
  const int32_t ownLongest =
      std::max({primary.width, primary.height, primary.storedWidth, primary.storedHeight});
  const uint32_t declared = std::min<uint32_t>(LongestDeclaredSide(data, size), INT_MAX - 1);
  if (declared > static_cast<uint32_t>(ownLongest))
    CheckHeifDecodeMemory(static_cast<int32_t>(declared), static_cast<int32_t>(declared), 0);
  const int32_t longest = std::max(ownLongest, static_cast<int32_t>(declared));
  // libheif also checks each coded image's size, which the codec pads to whole coding blocks (a 150 x 100
  // HEVC picture is coded as 152 x 104; no block is larger than 64), and refuses a side at or past the limit.
  constexpr int32_t kCodingBlock = 64;
  heif_context_set_maximum_image_size_limit(
      primary.context.get(), longest > INT_MAX - kCodingBlock - 1 ? INT_MAX : longest + kCodingBlock + 1);
}

HeifColour ColourOf(const heif_image_handle* handle) {
  HeifColour colour;
  if (const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle)) {
    colour.iccProfile.resize(size);
    if (heif_image_handle_get_raw_color_profile(handle, colour.iccProfile.data()).code != heif_error_Ok)
      colour.iccProfile.clear();
  }
  heif_color_profile_nclx* nclx = nullptr;
  const heif_error nclxError = heif_image_handle_get_nclx_color_profile(handle, &nclx);
  // libheif may hand over the description it allocated even when it reports values it refuses: it is ours
  // to free either way.
  const std::unique_ptr<heif_color_profile_nclx, NclxFree> owned(nclx);
  if (nclxError.code == heif_error_Ok && nclx) {
    colour.hasNclx = true;
    colour.colourPrimaries = nclx->color_primaries;
    colour.transferCharacteristics = nclx->transfer_characteristics;
    colour.matrixCoefficients = nclx->matrix_coefficients;
    colour.fullRange = nclx->full_range_flag != 0;
  }
  return colour;
}

// The decoded photo: 8-bit interleaved RGB rows, `stride` bytes apart.
struct DecodedRgb {
  Image image;
  int32_t width = 0;
  int32_t height = 0;
  const uint8_t* pixels = nullptr;
  std::size_t stride = 0;
  const uint8_t* Row(int32_t y) const { return pixels + static_cast<std::size_t>(y) * stride; }
};

// Decodes the image `handle` (the primary one or a thumbnail of it), stored as storedWidth x storedHeight
// and width x height upright, once `ourBytes` (what the caller keeps of it) and libheif's own buffers fit in
// the memory budget.
DecodedRgb DecodeImage(const Primary& primary, const heif_image_handle* handle, int32_t storedWidth,
                       int32_t storedHeight, int32_t width, int32_t height, const uint8_t* data,
                       std::size_t size, const std::string& fileName, std::size_t ourBytes) {
  // libheif decodes the stored image, then crops it: the larger of the two is what it holds.
  const bool stored = RgbBytes(storedWidth, storedHeight) > RgbBytes(width, height);
  CheckHeifDecodeMemory(stored ? storedWidth : width, stored ? storedHeight : height, ourBytes);
  LimitCanvas(primary, data, size);
  // The tiles of a grid image (the way phones store their photos) are decoded on libheif's threads only when
  // each tile is known to stay inside its own cell; otherwise one after the other, on this thread: on
  // threads, a grid whose tiles come out larger than their cells gave a different picture on almost every
  // run.
  heif_context_set_max_decoding_threads(primary.context.get(),
                                        GridTilesPasteApart(data, size) ? kTileThreads : 0);
  heif_image* image = nullptr;
  // Default options: the file's rotation, mirror and crop are applied; a deeper photo comes out 8-bit and
  // an alpha channel is left out of interleaved RGB.
  Check(heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr),
        fileName, kCanvasTooLarge);
  DecodedRgb decoded;
  decoded.image.reset(image);
  int stride = 0;
  decoded.pixels = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
  decoded.width = heif_image_get_width(image, heif_channel_interleaved);
  decoded.height = heif_image_get_height(image, heif_channel_interleaved);
  decoded.stride = static_cast<std::size_t>(std::max(stride, 0));
  const bool whole = decoded.pixels && decoded.width > 0 && decoded.height > 0 &&
                     decoded.stride >= RgbBytes(decoded.width, 1) &&
                     heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved) == 8;
  // The header's size is what the fit and the batch's sampling were worked out from.
  if (!whole || decoded.width != width || decoded.height != height) {
    throw Error(HeifMessage(fileName, "the decoded primary image is not the size its header gives"));
  }
  return decoded;
}

DecodedRgb DecodePrimary(const Primary& primary, const uint8_t* data, std::size_t size,
                         const std::string& fileName, std::size_t ourBytes) {
  return DecodeImage(primary, primary.handle.get(), primary.storedWidth, primary.storedHeight, primary.width,
                     primary.height, data, size, fileName, ourBytes);
}

// A thumbnail of the primary image, with its sizes as libheif reads them.
struct Thumbnail {
  Handle handle;
  heif_item_id id = 0;
  int32_t width = 0;  // upright
  int32_t height = 0;
  int32_t storedWidth = 0;
  int32_t storedHeight = 0;
};

// The smallest thumbnail of the photo's shape that `largeEnough` accepts and that decodes cleanly (see
// thumbnail_check.h); none when there is none. A thumbnail libheif cannot give, or without a size, is
// passed over.
std::optional<Thumbnail> ChosenThumbnail(const Primary& primary, const uint8_t* data, std::size_t size,
                                         const std::function<bool(int32_t, int32_t)>& largeEnough) {
  const int count = heif_image_handle_get_number_of_thumbnails(primary.handle.get());
  if (count <= 0) return std::nullopt;
  std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
  const int listed = heif_image_handle_get_list_of_thumbnail_IDs(primary.handle.get(), ids.data(), count);
  ids.resize(static_cast<std::size_t>(std::clamp(listed, 0, count)));
  std::vector<Thumbnail> candidates;
  for (const heif_item_id id : ids) {
    heif_image_handle* handle = nullptr;
    if (heif_image_handle_get_thumbnail(primary.handle.get(), id, &handle).code != heif_error_Ok) continue;
    Thumbnail thumbnail;
    thumbnail.handle.reset(handle);
    thumbnail.id = id;
    thumbnail.width = heif_image_handle_get_width(handle);
    thumbnail.height = heif_image_handle_get_height(handle);
    thumbnail.storedWidth = heif_image_handle_get_ispe_width(handle);
    thumbnail.storedHeight = heif_image_handle_get_ispe_height(handle);
    if (thumbnail.width <= 0 || thumbnail.height <= 0 || thumbnail.storedWidth <= 0 ||
        thumbnail.storedHeight <= 0)
      continue;
    if (!HasPhotoShape(thumbnail.width, thumbnail.height, primary.width, primary.height) ||
        !largeEnough(thumbnail.width, thumbnail.height))
      continue;
    candidates.push_back(std::move(thumbnail));
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const Thumbnail& a, const Thumbnail& b) {
    return RgbBytes(a.width, a.height) < RgbBytes(b.width, b.height);
  });
  for (Thumbnail& candidate : candidates) {
    // The check decodes the thumbnail: it must fit in memory first, as for libheif's decode of it.
    try {
      CheckHeifDecodeMemory(candidate.storedWidth, candidate.storedHeight, 0);
    } catch (const Error&) {
      continue;
    }
    if (ThumbnailDecodesCleanly(data, size, candidate.id, candidate.storedWidth, candidate.storedHeight))
      return std::move(candidate);
  }
  return std::nullopt;
}

void CopyRow(Raster& raster, int32_t y, const uint8_t* source) {
  std::memcpy(raster.MutableScanLine(y), source, raster.BytesPerLine());
}

}  // namespace

std::size_t HeifDecodeMemory(int32_t width, int32_t height) {
  // Sides of up to 2^31 each: the product may pass what a size_t holds, and then stays at its largest.
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(RgbBytes(width, 1), static_cast<std::size_t>(std::max(height, 0)), &bytes) ||
      __builtin_mul_overflow(bytes, kLibheifRgbCopies, &bytes))
    return SIZE_MAX;
  return bytes;
}

void CheckHeifDecodeMemory(int32_t width, int32_t height, std::size_t ourBytes) {
  const std::size_t libheif = HeifDecodeMemory(width, height);
  CheckMemoryFor(ourBytes > SIZE_MAX - libheif ? SIZE_MAX : libheif + ourBytes);
}

HeifHeader ReadHeifHeader(const uint8_t* data, std::size_t size, const std::string& fileName) {
  const Primary primary = OpenPrimary(data, size, fileName);
  const heif_image_handle* handle = primary.handle.get();
  HeifHeader header;
  header.width = primary.width;
  header.height = primary.height;
  header.hasAlpha = heif_image_handle_has_alpha_channel(handle) != 0;
  header.bitDepth = heif_image_handle_get_luma_bits_per_pixel(handle);
  header.colour = ColourOf(handle);
  return header;
}

std::vector<uint8_t> ReadHeifExif(const uint8_t* data, std::size_t size) {
  try {
    const Primary primary = OpenPrimary(data, size, "");
    const heif_image_handle* handle = primary.handle.get();
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1) return {};
    std::vector<uint8_t> item(heif_image_handle_get_metadata_size(handle, id));
    if (item.size() < 4 || heif_image_handle_get_metadata(handle, id, item.data()).code != heif_error_Ok)
      return {};
    // The item starts with the offset of the TIFF header past its first four bytes.
    const std::size_t offset =
        (std::size_t{item[0]} << 24) | (std::size_t{item[1]} << 16) | (std::size_t{item[2]} << 8) | item[3];
    if (offset > item.size() - 4) return {};
    return {item.begin() + 4 + static_cast<std::ptrdiff_t>(offset), item.end()};
  } catch (const Error&) {
    return {};  // metadata never stops a picture: the photo's own read fails on its own
  }
}

Raster DecodeHeif(const uint8_t* data, std::size_t size, const std::string& fileName) {
  const Primary primary = OpenPrimary(data, size, fileName);
  const DecodedRgb decoded =
      DecodePrimary(primary, data, size, fileName, RgbBytes(primary.width, primary.height));
  Raster raster(decoded.width, decoded.height);
  // Mapped in one call before the copy writes it, rather than a page fault at a time.
  PrefaultForWriting(raster.MutableScanLine(0),
                     raster.BytesPerLine() * static_cast<std::size_t>(raster.Height()));
  for (int32_t y = 0; y < decoded.height; ++y) CopyRow(raster, y, decoded.Row(y));
  return raster;
}

bool HasPhotoShape(int32_t thumbnailWidth, int32_t thumbnailHeight, int32_t photoWidth, int32_t photoHeight) {
  if (thumbnailWidth <= 0 || thumbnailHeight <= 0 || photoWidth <= 0 || photoHeight <= 0) return false;
  // A factor f with |tw - f·W| <= 1 and |th - f·H| <= 1 exists when the ranges of f each side allows,
  // [(tw - 1) / W, (tw + 1) / W] and [(th - 1) / H, (th + 1) / H], overlap.
  const int64_t tw = thumbnailWidth, th = thumbnailHeight, w = photoWidth, h = photoHeight;
  return (tw - 1) * h <= (th + 1) * w && (th - 1) * w <= (tw + 1) * h;
}

std::optional<HeifThumbnail> DecodeHeifThumbnail(const uint8_t* data, std::size_t size,
                                                 const std::string& fileName,
                                                 const std::function<bool(int32_t, int32_t)>& largeEnough) {
  const Primary primary = OpenPrimary(data, size, fileName);
  std::optional<Thumbnail> chosen = ChosenThumbnail(primary, data, size, largeEnough);
  if (!chosen) return std::nullopt;
  HeifThumbnail thumbnail;
  try {
    const DecodedRgb decoded =
        DecodeImage(primary, chosen->handle.get(), chosen->storedWidth, chosen->storedHeight, chosen->width,
                    chosen->height, data, size, fileName, RgbBytes(chosen->width, chosen->height));
    thumbnail.raster = Raster(decoded.width, decoded.height);
    for (int32_t y = 0; y < decoded.height; ++y) CopyRow(thumbnail.raster, y, decoded.Row(y));
  } catch (const Error&) {
    // A damaged thumbnail says nothing of the photo: the photo is decoded instead, as without thumbnails.
    return std::nullopt;
  }
  thumbnail.colour = ColourOf(chosen->handle.get());
  if (thumbnail.colour.iccProfile.empty())
    thumbnail.colour.iccProfile = ColourOf(primary.handle.get()).iccProfile;
  return thumbnail;
}

Raster DecodeHeifRows(const uint8_t* data, std::size_t size, const std::string& fileName,
                      const std::vector<int32_t>& rows) {
  const Primary primary = OpenPrimary(data, size, fileName);
  const DecodedRgb decoded = DecodePrimary(primary, data, size, fileName,
                                           RgbBytes(primary.width, static_cast<int32_t>(rows.size())));
  Raster raster(decoded.width, static_cast<int32_t>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i)
    CopyRow(raster, static_cast<int32_t>(i), decoded.Row(rows[i]));
  return raster;
}

}  // namespace fenmora
