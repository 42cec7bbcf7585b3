#include "workspace/formats/heif/thumbnail_check.h"

#include <vector>

#include "workspace/formats/heif/heif_items.h"
#include "workspace/formats/heif/hevc_decode_check.h"
#include "workspace/formats/heif/hevc_sizes.h"

namespace fenmora {
namespace {

// The one property of `type` the item has; null when it has none or more.
const HeifProperty* OnlyProperty(const HeifItem& item, const char* type) {
  const HeifProperty* found = nullptr;
  for (const HeifProperty& property : item.properties) {
    if (property.type != type) continue;
    if (found) return nullptr;
    found = &property;
  }
  return found;
}

// The largest side a coded picture may have past the thumbnail's: libheif's encoder codes a picture of an
// odd side as one tile of whole coding blocks (of up to 64) on a smaller canvas.
constexpr int64_t kCodingBlock = 64;

// A coded HEVC picture decodes without fault and is no larger than width x height (plus a coding block),
// either way round: libheif 1.15's encoder writes a turned picture's size upright.
bool CodedPictureIsClean(const uint8_t* file, const HeifItem& item, int64_t width, int64_t height) {
  const HeifProperty* hvcC = OnlyProperty(item, "hvcC");
  if (item.type != "hvc1" || item.extents.empty() || !hvcC) return false;
  const std::vector<uint8_t> data = HeifItemData(file, item);
  const auto coded = LargestHevcPicture(hvcC->body, hvcC->size, data.data(), data.size());
  if (!coded) return false;
  const auto fits = [&](int64_t w, int64_t h) {
    return coded->width <= w + kCodingBlock && coded->height <= h + kCodingBlock;
  };
  if (!fits(width, height) && !fits(height, width)) return false;
  return CheckHevcDecode(hvcC->body, hvcC->size, data.data(), data.size(), coded->width, coded->height) !=
         HevcDecodeCheck::kFaulty;
}

}  // namespace

bool ThumbnailDecodesCleanly(const uint8_t* file, std::size_t size, uint32_t itemId, int32_t width,
                             int32_t height) {
  const auto items = ReadHeifItems(file, size);
  if (!items) return false;
  const auto item = items->items.find(itemId);
  if (item == items->items.end()) return false;
  if (item->second.type == "av01") return true;
  if (item->second.type != "grid") return CodedPictureIsClean(file, item->second, width, height);
  // A grid (libheif's encoder stores a picture of an odd side as one larger tile on a smaller canvas): each
  // of its tiles.
  bool any = false;
  for (const HeifReference& reference : items->references) {
    if (reference.type != "dimg" || reference.from != itemId) continue;
    if (any) return false;
    any = true;
    for (const uint32_t id : reference.to) {
      const auto tile = items->items.find(id);
      if (tile == items->items.end() || !CodedPictureIsClean(file, tile->second, width, height)) return false;
    }
  }
  return any;
}

}  // namespace fenmora
