/*
 * Turns the nested boxes of the file's one meta box into a map of items by id and a list of
 * references. ReadHeifItems splits the bytes with Boxes and picks the boxes it needs with Only.
 * The item information creates the map entries, which the property and location passes look up by
 * id, so it has to run first. A false from one of these passes discards the whole result.
 * Properties keep pointers into the caller's bytes, while extents keep offsets that HeifItemData
 * later applies to the same bytes.
 */
#include "workspace/formats/heif/heif_items.h"

#include <cstring>
#include <set>

namespace fenmora {
namespace {

// Big-endian fields read from a range of the file; reading past its end sets `failed` and gives 0.
class Reader {
 public:
  Reader(const uint8_t* data, std::size_t size) : at_(data), left_(size) {}

  // A failed read also empties the range, so later reads of one byte or more fail too and callers
  // can read several fields before testing `failed` once. Reading 0 bytes succeeds and gives 0,
  // which ReadLocations needs for fields the file declares absent.
  uint64_t Read(std::size_t bytes) {
    if (bytes > left_) {
      failed = true;
      left_ = 0;
      return 0;
    }
    uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) value = value << 8 | at_[i];
    at_ += bytes;
    left_ -= bytes;
    return value;
  }
  std::string Type() {
    if (left_ < 4) {
      failed = true;
      left_ = 0;
      return {};
    }
    std::string type(reinterpret_cast<const char*>(at_), 4);
    at_ += 4;
    left_ -= 4;
    return type;
  }
  const uint8_t* At() const { return at_; }
  std::size_t Left() const { return left_; }

  bool failed = false;

 private:
  const uint8_t* at_;
  std::size_t left_;
};

struct Box {
  std::string type;
  const uint8_t* body = nullptr;
  std::size_t size = 0;  // of the body
};

// The boxes that fill [data, data + size) exactly, or nothing when one runs past the end or a size is
// impossible; with `wholeOnly`, the whole boxes before such a one.
std::optional<std::vector<Box>> Boxes(const uint8_t* data, std::size_t size, bool wholeOnly = false) {
  std::vector<Box> boxes;
  std::size_t at = 0;
  while (at < size) {
    Reader reader(data + at, size - at);
    uint64_t boxSize = reader.Read(4);
    Box box;
    box.type = reader.Type();
    std::size_t header = 8;
    if (boxSize == 1) {
      boxSize = reader.Read(8);
      header = 16;
    } else if (boxSize == 0) {
      boxSize = size - at;
    }
    if (box.type == "uuid") header += 16;
    // Comparing with the bytes left, rather than adding to `at`, cannot overflow on a huge 64-bit
    // size. With 20 bytes left, a size of 24 is refused, and so is a size of 7, shorter than its
    // own header.
    if (reader.failed || boxSize < header || boxSize > size - at) {
      if (wholeOnly) break;
      return std::nullopt;
    }
    box.body = data + at + header;
    box.size = static_cast<std::size_t>(boxSize) - header;
    boxes.push_back(box);
    at += static_cast<std::size_t>(boxSize);
  }
  return boxes;
}

// The one box of `type` among `boxes`: null when there is none, and `twice` set when there are more.
const Box* Only(const std::vector<Box>& boxes, const char* type, bool& twice) {
  const Box* found = nullptr;
  for (const Box& box : boxes) {
    if (box.type != type) continue;
    if (found) twice = true;
    found = &box;
  }
  return found;
}

bool ReadItemInfo(const Box& iinf, HeifItems& items) {
  Reader reader(iinf.body, iinf.size);
  const auto version = reader.Read(1);
  reader.Read(3);
  const uint64_t count = reader.Read(version == 0 ? 2 : 4);
  if (reader.failed) return false;
  const auto entries = Boxes(reader.At(), reader.Left());
  if (!entries || entries->size() != count) return false;
  for (const Box& infe : *entries) {
    if (infe.type != "infe") return false;
    Reader entry(infe.body, infe.size);
    const auto entryVersion = entry.Read(1);
    entry.Read(3);
    if (entryVersion < 2) continue;  // names no type: never an image
    const auto id = static_cast<uint32_t>(entry.Read(entryVersion == 2 ? 2 : 4));
    entry.Read(2);  // protection index
    const std::string type = entry.Type();
    if (entry.failed || !items.items.emplace(id, HeifItem{type, {}, {}}).second) return false;
  }
  return true;
}

bool ReadReferences(const Box& iref, HeifItems& items) {
  Reader reader(iref.body, iref.size);
  const auto version = reader.Read(1);
  reader.Read(3);
  if (reader.failed || version > 1) return false;
  const std::size_t idBytes = version == 0 ? 2 : 4;
  const auto boxes = Boxes(reader.At(), reader.Left());
  if (!boxes) return false;
  for (const Box& box : *boxes) {
    Reader entry(box.body, box.size);
    HeifReference reference;
    reference.type = box.type;
    reference.from = static_cast<uint32_t>(entry.Read(idBytes));
    const uint64_t count = entry.Read(2);
    // The 16-bit count bounds this loop at 65535 passes even when the reads fail; the test after
    // it then rejects the box, as it does when bytes are left over.
    for (uint64_t i = 0; i < count; ++i) reference.to.push_back(static_cast<uint32_t>(entry.Read(idBytes)));
    if (entry.failed || entry.Left() != 0) return false;
    items.references.push_back(std::move(reference));
  }
  return true;
}

bool ReadProperties(const Box& iprp, HeifItems& items) {
  const auto boxes = Boxes(iprp.body, iprp.size);
  if (!boxes) return false;
  bool twice = false;
  const Box* ipco = Only(*boxes, "ipco", twice);
  const Box* ipma = Only(*boxes, "ipma", twice);
  if (twice || !ipco || !ipma) return false;
  const auto properties = Boxes(ipco->body, ipco->size);
  if (!properties) return false;

  Reader reader(ipma->body, ipma->size);
  const auto version = reader.Read(1);
  const auto flags = reader.Read(3);
  const uint64_t count = reader.Read(4);
  std::set<uint32_t> seen;
  // The count is a 32-bit field, so the loop also stops on a failed read instead of running
  // through billions of empty passes.
  for (uint64_t i = 0; i < count && !reader.failed; ++i) {
    const auto id = static_cast<uint32_t>(reader.Read(version < 1 ? 2 : 4));
    const auto associations = reader.Read(1);
    const auto item = items.items.find(id);
    if (!seen.insert(id).second) return false;
    for (uint64_t a = 0; a < associations; ++a) {
      // The top bit of each association is a flag outside the index, which counts from 1: with
      // one-byte entries, 0x83 gives index 3 and so properties[2]. Index 0 stands for no property.
      const uint64_t index = (flags & 1) ? reader.Read(2) & 0x7fff : reader.Read(1) & 0x7f;
      if (index == 0) continue;
      if (index > properties->size()) return false;
      const Box& property = (*properties)[static_cast<std::size_t>(index - 1)];
      // An association for an id without a map entry is still read and range-checked, which keeps
      // the reader in step, but is not stored.
      if (item != items.items.end())
        item->second.properties.push_back({property.type, property.body, property.size});
    }
  }
  return !reader.failed && reader.Left() == 0;
}

bool ReadLocations(const Box& iloc, std::size_t fileSize, HeifItems& items) {
  Reader reader(iloc.body, iloc.size);
  const auto version = reader.Read(1);
  reader.Read(3);
  const auto sizes = reader.Read(2);
  // Four-bit field widths are packed in these 16 bits: 0x4480 gives 4-byte offsets, 4-byte lengths
  // and 8-byte bases. The low four bits are the index width from version 1 on, and are ignored in
  // version 0.
  const std::size_t offsetBytes = sizes >> 12, lengthBytes = (sizes >> 8) & 15, baseBytes = (sizes >> 4) & 15;
  const std::size_t indexBytes = version >= 1 ? sizes & 15 : 0;
  const auto valid = [](std::size_t bytes) { return bytes == 0 || bytes == 4 || bytes == 8; };
  if (version > 2 || !valid(offsetBytes) || !valid(lengthBytes) || !valid(baseBytes) || !valid(indexBytes))
    return false;
  const uint64_t count = reader.Read(version < 2 ? 2 : 4);
  std::set<uint32_t> seen;
  for (uint64_t i = 0; i < count && !reader.failed; ++i) {
    const auto id = static_cast<uint32_t>(reader.Read(version < 2 ? 2 : 4));
    const auto method = version >= 1 ? reader.Read(2) & 15 : 0;
    const auto dataReference = reader.Read(2);
    const uint64_t base = reader.Read(baseBytes);
    const uint64_t extents = reader.Read(2);
    if (!seen.insert(id).second) return false;
    bool inFile = method == 0 && dataReference == 0 && extents > 0;
    std::vector<HeifExtent> found;
    // Extents are read to the last even once inFile is false, because the next item's fields start
    // right after them.
    for (uint64_t e = 0; e < extents; ++e) {
      reader.Read(indexBytes);
      const uint64_t offset = reader.Read(offsetBytes);
      // Each subtraction in the test below comes after the comparison that keeps it from wrapping.
      // In a 1000-byte file with base 900 and offset 50, a length of 50 fits and 51 does not.
      const uint64_t length = reader.Read(lengthBytes);
      // A length of 0 means "to the end of the file"; never so for the items judged here.
      inFile = inFile && length != 0 && base <= fileSize && offset <= fileSize - base &&
               length <= fileSize - base - offset;
      if (inFile)
        found.push_back({static_cast<std::size_t>(base + offset), static_cast<std::size_t>(length)});
    }
    const auto item = items.items.find(id);
    // Stored only when every extent passed, so an item never keeps part of its data; one stored
    // elsewhere ends with no extents and does not fail the read.
    if (item != items.items.end() && inFile) item->second.extents = std::move(found);
  }
  return !reader.failed && reader.Left() == 0;
}

}  // namespace

std::optional<HeifItems> ReadHeifItems(const uint8_t* data, std::size_t size) {
  // Bytes past the last whole top-level box (padding, a cut tail) are not the meta box's business.
  const auto top = Boxes(data, size, true);
  if (!top) return std::nullopt;
  bool twice = false;
  const Box* meta = Only(*top, "meta", twice);
  if (twice || !meta || meta->size < 4) return std::nullopt;
  const auto boxes = Boxes(meta->body + 4, meta->size - 4);
  if (!boxes) return std::nullopt;
  const Box* iinf = Only(*boxes, "iinf", twice);
  const Box* iref = Only(*boxes, "iref", twice);
  const Box* iprp = Only(*boxes, "iprp", twice);
  const Box* iloc = Only(*boxes, "iloc", twice);
  // iref may be absent, which leaves the reference list empty; the other three are required.
  if (twice || !iinf || !iprp || !iloc) return std::nullopt;
  HeifItems items;
  if (!ReadItemInfo(*iinf, items) || (iref && !ReadReferences(*iref, items)) ||
      !ReadProperties(*iprp, items) || !ReadLocations(*iloc, size, items))
    return std::nullopt;
  return items;
}

// `file` must be the bytes the item was read from, as the extents are offsets into them. No
// extents give an empty result.
std::vector<uint8_t> HeifItemData(const uint8_t* file, const HeifItem& item) {
  std::size_t total = 0;
  for (const HeifExtent& extent : item.extents) total += extent.length;
  std::vector<uint8_t> joined;
  joined.reserve(total);
  for (const HeifExtent& extent : item.extents)
    joined.insert(joined.end(), file + extent.offset, file + extent.offset + extent.length);
  return joined;
}

}  // namespace fenmora
