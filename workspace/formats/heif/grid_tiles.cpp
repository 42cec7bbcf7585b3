#include "workspace/formats/heif/grid_tiles.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "workspace/formats/heif/heif_items.h"
#include "workspace/formats/heif/hevc_sizes.h"

namespace fenmora {
namespace {

// The properties a tile may have: its coding, its size, its colour and its bit depths. Any other (irot,
// imir, clap change the size libheif pastes) counts against the threads.
bool KnownTileProperty(const std::string& type) {
  return type == "hvcC" || type == "ispe" || type == "colr" || type == "pixi";
}

struct DeclaredSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const DeclaredSize&) const = default;
};

// The tile's declared size, when it has exactly one of each property libheif reads for it and knows no
// other, and its coded pictures fit in that size.
std::optional<DeclaredSize> TileSize(const uint8_t* file, const HeifItem& tile) {
  if (tile.type != "hvc1" || tile.extents.empty()) return std::nullopt;
  const HeifProperty* hvcC = nullptr;
  const HeifProperty* ispe = nullptr;
  for (const HeifProperty& property : tile.properties) {
    if (!KnownTileProperty(property.type)) return std::nullopt;
    const HeifProperty** slot = property.type == "hvcC" ? &hvcC : property.type == "ispe" ? &ispe : nullptr;
    if (!slot) continue;
    if (*slot) return std::nullopt;
    *slot = &property;
  }
  // ispe: version and flags, then the width and the height.
  if (!hvcC || !ispe || ispe->size != 12 || ispe->body[0] != 0) return std::nullopt;
  const auto field = [&](std::size_t at) {
    return uint32_t{ispe->body[at]} << 24 | uint32_t{ispe->body[at + 1]} << 16 |
           uint32_t{ispe->body[at + 2]} << 8 | ispe->body[at + 3];
  };
  const DeclaredSize declared{field(4), field(8)};
  // Phones store each tile in one extent: read in place, joined only when there are more.
  std::vector<uint8_t> joined;
  if (tile.extents.size() > 1) joined = HeifItemData(file, tile);
  const uint8_t* data = joined.empty() ? file + tile.extents[0].offset : joined.data();
  const std::size_t size = joined.empty() ? tile.extents[0].length : joined.size();
  const auto coded = LargestHevcPicture(hvcC->body, hvcC->size, data, size);
  if (!coded || coded->width > declared.width || coded->height > declared.height) return std::nullopt;
  return declared;
}

}  // namespace

bool GridTilesPasteApart(const uint8_t* data, std::size_t size) {
  const auto items = ReadHeifItems(data, size);
  if (!items) return false;
  // Every item that is a tile, and the grids' references to their tiles.
  std::set<uint32_t> tiles;
  std::set<uint32_t> gridsReferring;
  for (const HeifReference& reference : items->references) {
    if (reference.type != "dimg") continue;
    const auto from = items->items.find(reference.from);
    if (from == items->items.end() || from->second.type != "grid") continue;
    if (!gridsReferring.insert(reference.from).second) return false;
    tiles.insert(reference.to.begin(), reference.to.end());
  }
  // A tile referred to in any other way (an alpha or depth image of its own, a tile of something else) may
  // be decoded differently.
  for (const HeifReference& reference : items->references) {
    const bool gridTiles = reference.type == "dimg" && gridsReferring.count(reference.from) != 0;
    if (gridTiles) continue;
    if (tiles.count(reference.from) != 0) return false;
    for (const uint32_t to : reference.to) {
      if (tiles.count(to) != 0) return false;
    }
  }
  // Each tile is read once, and no more bytes are read than the file holds: extents that overlap could
  // otherwise make a few kilobytes cost minutes.
  std::map<uint32_t, DeclaredSize> sizes;
  std::size_t budget = size;
  for (const uint32_t id : tiles) {
    const auto tile = items->items.find(id);
    if (tile == items->items.end()) return false;
    for (const HeifExtent& extent : tile->second.extents) {
      if (extent.length > budget) return false;
      budget -= extent.length;
    }
    const auto declared = TileSize(data, tile->second);
    if (!declared) return false;
    sizes[id] = *declared;
  }
  for (const HeifReference& reference : items->references) {
    if (reference.type != "dimg" || gridsReferring.count(reference.from) == 0) continue;
    for (const uint32_t id : reference.to) {
      if (!(sizes[id] == sizes[reference.to.front()])) return false;
    }
  }
  return true;
}

}  // namespace fenmora
