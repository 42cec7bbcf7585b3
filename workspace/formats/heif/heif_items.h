#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fenmora {

// The items of a HEIF file's top-level meta box as far as the program needs them to judge a decode before
// libheif makes it: each item's type, properties and data, and the references between items.
//
// The reading is strict: any box of these this reader cannot read in full, or finds twice where libheif
// would pick one (two meta boxes, two entries of one item), makes the whole read give nothing. Whoever asks
// then assumes the worst of the file, never less.

struct HeifProperty {
  std::string type;               // the box type, e.g. "hvcC"
  const uint8_t* body = nullptr;  // its bytes after the box header, within the file
  std::size_t size = 0;
};

struct HeifReference {
  std::string type;  // e.g. "dimg", "auxl", "thmb"
  uint32_t from = 0;
  std::vector<uint32_t> to;
};

// A run of an item's bytes, checked to lie within the file.
struct HeifExtent {
  std::size_t offset = 0;
  std::size_t length = 0;
};

struct HeifItem {
  std::string type;  // empty for an item entry of a version that names no type
  std::vector<HeifProperty> properties;
  // Its data, when it is all in this file's bytes (not in the meta box's idat, as phones keep a grid's
  // descriptor, nor in another file): empty otherwise.
  std::vector<HeifExtent> extents;
};

struct HeifItems {
  std::map<uint32_t, HeifItem> items;
  std::vector<HeifReference> references;
};

std::optional<HeifItems> ReadHeifItems(const uint8_t* data, std::size_t size);

// An item's data, its extents joined in order, as libheif hands it to a decoder.
std::vector<uint8_t> HeifItemData(const uint8_t* file, const HeifItem& item);

}  // namespace fenmora
