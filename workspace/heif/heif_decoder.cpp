#include "workspace/heif/heif_decoder.h"

#include <libheif/heif.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "base/error.h"
#include "base/messages.h"
#include "workspace/system/memory_budget.h"
#include "workspace/system/pixel_memory.h"
#include "workspace/system/processors.h"

namespace fenmora {
namespace {

// libheif's decode of a photo peaks near four times the photo's 3·W·H RGB bytes for a 10-bit photo (its
// 16-bit YCbCr planes, an intermediate 16-bit RGB image, the 8-bit one) and near two and a half for an
// 8-bit one. The budget counts four.
constexpr std::size_t kLibheifRgbCopies = 4;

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

// libheif's messages are its own strings, valid while the context lives: the text is copied into the Error.
void Check(const heif_error& error, const std::string& fileName) {
  if (error.code == heif_error_Ok) return;
  if (error.code == heif_error_Memory_allocation_error && error.subcode == heif_suberror_Unspecified)
    throw Error(messages::kOutOfMemory);
  const std::string reason = error.message && *error.message ? error.message : "unknown error";
  throw Error(messages::WithFileNameAndReason(messages::kHeifError, fileName, reason));
}

// The primary image of a file read by libheif, which reads the bytes in place: they must outlive it.
struct Primary {
  Context context;
  Handle handle;
};

// Reads the file's boxes with no image side allowed past `sideLimit`.
Primary ReadPrimary(const uint8_t* data, std::size_t size, const std::string& fileName,
                    std::size_t sideLimit) {
  Primary primary;
  primary.context.reset(heif_context_alloc());
  if (!primary.context) throw Error(messages::kOutOfMemory);
  heif_context* context = primary.context.get();
  heif_context_set_maximum_image_size_limit(context,
                                            static_cast<int>(std::clamp<std::size_t>(sideLimit, 1, INT_MAX)));
  // The tiles of a grid image (the way phones store their photos) are decoded on this many threads at once.
  heif_context_set_max_decoding_threads(context, static_cast<int>(ProcessorCount()));
  Check(heif_context_read_from_memory_without_copy(context, data, size, nullptr), fileName);
  heif_image_handle* handle = nullptr;
  Check(heif_context_get_primary_image_handle(context, &handle), fileName);
  primary.handle.reset(handle);
  return primary;
}

// The primary image's size comes from its header, and the memory budget is checked against it before the
// decode; but a grid image's own data names the canvas libheif allocates, and a file may make that far
// larger than its header says. So the boxes are read twice: once to learn the header's size, then with no
// side allowed past twice the longer side of it (the tiles of a grid may overhang its canvas, never by a
// whole canvas), which makes libheif refuse any larger canvas or tile before it allocates.
Primary OpenPrimary(const uint8_t* data, std::size_t size, const std::string& fileName) {
  // No side of any image in the file may be longer than a picture one pixel high could be within the memory
  // budget; the primary image's whole area is checked against the budget before its decode.
  const std::size_t budget = MemoryBudget();
  const std::size_t budgetSide = budget ? budget / (3 * (kLibheifRgbCopies + 1)) : std::size_t{INT_MAX};
  const Primary first = ReadPrimary(data, size, fileName, budgetSide);
  const auto width = static_cast<std::size_t>(std::max(heif_image_handle_get_width(first.handle.get()), 0));
  const auto height = static_cast<std::size_t>(std::max(heif_image_handle_get_height(first.handle.get()), 0));
  return ReadPrimary(data, size, fileName, std::min(budgetSide, 2 * std::max(width, height) + 1));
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

// Decodes the primary image once `ourBytes` (what the caller keeps of it) and libheif's own buffers fit in
// the memory budget.
DecodedRgb DecodePrimary(const Primary& primary, const std::string& fileName, std::size_t ourBytes) {
  const heif_image_handle* handle = primary.handle.get();
  const int32_t width = heif_image_handle_get_width(handle);
  const int32_t height = heif_image_handle_get_height(handle);
  CheckMemoryFor(HeifDecodeMemory(width, height) + ourBytes);
  heif_image* image = nullptr;
  // Default options: the file's rotation, mirror and crop are applied; a deeper photo comes out 8-bit and
  // an alpha channel is left out of interleaved RGB.
  Check(heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr),
        fileName);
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
    throw Error(messages::WithFileNameAndReason(
        messages::kHeifError, fileName, "the decoded primary image is not the size its header gives"));
  }
  return decoded;
}

void CopyRow(Raster& raster, int32_t y, const uint8_t* source) {
  std::memcpy(raster.MutableScanLine(y), source, raster.BytesPerLine());
}

}  // namespace

std::size_t HeifDecodeMemory(int32_t width, int32_t height) {
  return kLibheifRgbCopies * RgbBytes(width, height);
}

HeifHeader ReadHeifHeader(const uint8_t* data, std::size_t size, const std::string& fileName) {
  const Primary primary = OpenPrimary(data, size, fileName);
  const heif_image_handle* handle = primary.handle.get();
  HeifHeader header;
  header.width = heif_image_handle_get_width(handle);
  header.height = heif_image_handle_get_height(handle);
  header.hasAlpha = heif_image_handle_has_alpha_channel(handle) != 0;
  header.bitDepth = heif_image_handle_get_luma_bits_per_pixel(handle);
  header.colour = ColourOf(handle);
  return header;
}

Raster DecodeHeif(const uint8_t* data, std::size_t size, const std::string& fileName) {
  const Primary primary = OpenPrimary(data, size, fileName);
  const int32_t width = heif_image_handle_get_width(primary.handle.get());
  const int32_t height = heif_image_handle_get_height(primary.handle.get());
  const DecodedRgb decoded = DecodePrimary(primary, fileName, RgbBytes(width, height));
  Raster raster(decoded.width, decoded.height);
  // Mapped in one call before the copy writes it, rather than a page fault at a time.
  PrefaultForWriting(raster.MutableScanLine(0),
                     raster.BytesPerLine() * static_cast<std::size_t>(raster.Height()));
  for (int32_t y = 0; y < decoded.height; ++y) CopyRow(raster, y, decoded.Row(y));
  return raster;
}

Raster DecodeHeifRows(const uint8_t* data, std::size_t size, const std::string& fileName,
                      const std::vector<int32_t>& rows) {
  const Primary primary = OpenPrimary(data, size, fileName);
  const int32_t width = heif_image_handle_get_width(primary.handle.get());
  const DecodedRgb decoded =
      DecodePrimary(primary, fileName, RgbBytes(width, static_cast<int32_t>(rows.size())));
  Raster raster(decoded.width, static_cast<int32_t>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i)
    CopyRow(raster, static_cast<int32_t>(i), decoded.Row(rows[i]));
  return raster;
}

}  // namespace fenmora
