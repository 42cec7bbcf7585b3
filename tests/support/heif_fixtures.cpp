/*
 * Builds HEIF test files in two ways and takes them apart again. MakeHeif and EncodeHeifRgb paint
 * pixels into a libheif image and let libheif encode and write the file. The Assemble functions
 * write the boxes by hand, through Writer, Box and FullBox, around coded data that TileOf or
 * CodedImageOf cut out of a file with a single image; MakeHeifGrid joins the two ways.
 * LibheifDecode gives libheif's own pixels for comparison, and failures libheif reports become
 * std::runtime_error.
 */
#include "tests/support/heif_fixtures.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace fenmora::test_support {
namespace {

// These deleters tie libheif's objects to unique_ptr, so that they are also released when Check
// throws halfway through.
struct ContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct ImageRelease {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
struct HandleRelease {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct EncoderRelease {
  void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};
struct OptionsFree {
  void operator()(heif_encoding_options* o) const { heif_encoding_options_free(o); }
};

// Throws on anything but success, with `what` naming the step in front of libheif's message.
void Check(const heif_error& error, const char* what) {
  if (error.code != heif_error_Ok) throw std::runtime_error(std::string(what) + ": " + error.message);
}

// The write callback for heif_context_write: `bytes` is the Bytes object passed as user data
// there. It appends instead of assigning, so the output stays whole if it arrives in several
// pieces.
heif_error AppendTo(heif_context*, const void* data, size_t size, void* bytes) {
  auto* out = static_cast<Bytes*>(bytes);
  out->insert(out->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

using Image = std::unique_ptr<heif_image, ImageRelease>;

// An RGB(A) image of 8 or 10 bits a channel; `sample(x, y, channel)` gives 8-bit values.
template <typename Sample>
Image MakeImage(int width, int height, int bitDepth, bool alpha, const Bytes& icc, Sample sample) {
  // Above 8 bits a channel takes two bytes, low byte first, which is what the _LE chroma formats
  // expect.
  const bool deep = bitDepth > 8;
  const heif_chroma chroma =
      deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
           : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
  heif_image* raw = nullptr;
  Check(heif_image_create(width, height, heif_colorspace_RGB, chroma, &raw), "heif_image_create");
  // Takes ownership at once, so that a failure in a later step frees the image.
  Image image(raw);
  Check(heif_image_add_plane(raw, heif_channel_interleaved, width, height, bitDepth), "heif_image_add_plane");
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(raw, heif_channel_interleaved, &stride);
  const int channels = alpha ? 4 : 3;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        const int value = sample(x, y, c);
        // Rows are found through the stride libheif reports, which may be larger than the width
        // times the pixel size.
        const std::size_t at = static_cast<std::size_t>(y) * stride +
                               static_cast<std::size_t>(x * channels + c) * (deep ? 2 : 1);
        if (deep) {
          // Widens by repeating the top bits at the bottom, so that full white stays full white:
          // at 10 bits 255 becomes 1020 | 3 = 1023, and 128 becomes 512 | 2 = 514.
          const int wide = value << (bitDepth - 8) | value >> (16 - bitDepth);
          plane[at] = static_cast<uint8_t>(wide & 0xFF);
          plane[at + 1] = static_cast<uint8_t>(wide >> 8);
        } else {
          plane[at] = static_cast<uint8_t>(value);
        }
      }
    }
  }
  // An empty profile leaves the image without one; otherwise the bytes are stored as given, under
  // the type "prof".
  if (!icc.empty()) Check(heif_image_set_raw_color_profile(raw, "prof", icc.data(), icc.size()), "profile");
  return image;
}

// Encodes `image` as the file's primary image and each of `thumbnails` as a thumbnail of it, all with the
// rotation and mirror of Exif orientation `orientation`.
Bytes Encode(const Image& image, HeifCodec codec, int orientation, int quality,
             const std::vector<Image>& thumbnails = {}, const Bytes& exif = {}) {
  // Declared first and so destroyed last, after the encoder, options and handles below.
  const std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
  heif_encoder* rawEncoder = nullptr;
  Check(heif_context_get_encoder_for_format(
            context.get(), codec == HeifCodec::Hevc ? heif_compression_HEVC : heif_compression_AV1,
            &rawEncoder),
        "no encoder");
  const std::unique_ptr<heif_encoder, EncoderRelease> encoder(rawEncoder);
  Check(heif_encoder_set_lossy_quality(rawEncoder, quality), "quality");
  const std::unique_ptr<heif_encoding_options, OptionsFree> options(heif_encoding_options_alloc());
  // The cast works because heif_orientation uses the numbers of Exif orientation, 1 (upright) to
  // 8.
  options->image_orientation = static_cast<heif_orientation>(orientation);
  heif_image_handle* rawPrimary = nullptr;
  Check(heif_context_encode_image(context.get(), image.get(), rawEncoder, options.get(), &rawPrimary),
        "encode");
  // The primary image is encoded before anything else because the Exif block and the thumbnails
  // are attached to its handle.
  const std::unique_ptr<heif_image_handle, HandleRelease> primary(rawPrimary);
  if (!exif.empty())
    Check(heif_context_add_exif_metadata(context.get(), primary.get(), exif.data(),
                                         static_cast<int>(exif.size())),
          "exif");
  for (const Image& thumbnail : thumbnails) {
    heif_image_handle* rawThumbnail = nullptr;
    // Uses the same encoder and options as the primary image, so codec, quality and orientation
    // agree between them.
    Check(heif_context_encode_image(context.get(), thumbnail.get(), rawEncoder, options.get(), &rawThumbnail),
          "encode thumbnail");
    const std::unique_ptr<heif_image_handle, HandleRelease> handle(rawThumbnail);
    // libheif 1.15 writes the thmb reference from the first image it is given to the second, where a
    // thumbnail's reference goes from the thumbnail to its image: the thumbnail is given first.
    Check(heif_context_assign_thumbnail(context.get(), handle.get(), primary.get()), "assign thumbnail");
  }
  Bytes out;
  heif_writer writer{1, AppendTo};
  // `out` travels through libheif as user data and comes back as the last argument of AppendTo.
  Check(heif_context_write(context.get(), &writer, &out), "write");
  return out;
}

// Reads four bytes from `at` without a range check; the caller must know that they are there.
uint32_t BigEndian32(const Bytes& b, std::size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// A growing byte buffer that writes numbers high byte first, the order that HEIF boxes and ICC
// profiles share.
struct Writer {
  Bytes bytes;
  void U8(unsigned v) { bytes.push_back(static_cast<uint8_t>(v)); }
  void U16(unsigned v) {
    U8(v >> 8);
    U8(v & 0xFF);
  }
  void U32(uint32_t v) {
    U16(v >> 16);
    U16(v & 0xFFFF);
  }
  // Writes exactly four bytes: a shorter name is filled up with spaces ("RGB" becomes "RGB ") and
  // a longer one is cut.
  void Type(const std::string& fourCc) {
    for (int i = 0; i < 4; ++i)
      U8(static_cast<uint8_t>(i < static_cast<int>(fourCc.size()) ? fourCc[i] : ' '));
  }
  void Add(const Bytes& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
};

// The size field counts its own four bytes and the four of the type, so an empty payload gives a
// box of size 8.
Bytes Box(const std::string& type, const Bytes& payload) {
  Writer w;
  w.U32(static_cast<uint32_t>(8 + payload.size()));
  w.Type(type);
  w.Add(payload);
  return w.bytes;
}

// A box whose payload starts with a version byte and 24 bits of flags: version 2 with flags 1 is
// written as 0x02000001. The flags must fit their 24 bits, or they would run into the version.
Bytes FullBox(const std::string& type, const Bytes& payload, unsigned version = 0, unsigned flags = 0) {
  Writer w;
  w.U32(version << 24 | flags);
  w.Add(payload);
  return Box(type, w.bytes);
}

}  // namespace

// Red follows x and green follows y, so shifted, mirrored or swapped axes show up in the colours.
// Both wrap after 85 steps: 85 gives 255 and 86 gives 258 & 0xFF = 2. Blue falls from 255 to 0 as
// x + y goes from 0 to 255, then starts again.
void HeifFixtureColour(int x, int y, uint8_t rgb[3]) {
  rgb[0] = static_cast<uint8_t>((x * 3) & 0xFF);
  rgb[1] = static_cast<uint8_t>((y * 3) & 0xFF);
  rgb[2] = static_cast<uint8_t>(255 - ((x + y) & 0xFF));
}

Bytes MakeHeif(const HeifFixture& f) {
  // A painted size of 0 means the image's own size. With another size the picture is painted as if
  // it were that large and sampled down or up to the real one.
  const int paintedWidth = f.paintedWidth ? f.paintedWidth : f.width;
  const int paintedHeight = f.paintedHeight ? f.paintedHeight : f.height;
  // The painted photo's colour at (x, y) of an image of width x height.
  const auto colour = [&](int width, int height) {
    // Captures by value, since the returned function outlives the `width` and `height` of the call
    // that makes it.
    return [=](int x, int y, int c) {
      if (c == 3) return (x * 5 + y) & 0xFF;  // alpha
      uint8_t rgb[3];
      // Scales the coordinates to the painted size, so that thumbnails show the same picture as
      // the main image: x = 3 in a 40-pixel-wide thumbnail of a 400-pixel picture takes the colour
      // at 30.
      HeifFixtureColour(x * paintedWidth / width, y * paintedHeight / height, rgb);
      return int{rgb[c]};
    };
  };
  std::vector<Image> thumbnails;
  for (const HeifThumbnailFixture& t : f.thumbnails)
    thumbnails.push_back(MakeImage(t.width, t.height, 8, false, t.iccProfile, colour(t.width, t.height)));
  return Encode(MakeImage(f.width, f.height, f.bitDepth, f.alpha, f.iccProfile, colour(f.width, f.height)),
                f.codec, f.orientation, f.quality, thumbnails, f.exif);
}

// `rgb` holds three bytes a pixel in rows without padding, and must cover width * height pixels.
// The file gets no alpha, no profile and orientation 1.
Bytes EncodeHeifRgb(int width, int height, const Bytes& rgb, int quality) {
  return Encode(MakeImage(width, height, 8, false, {},
                          [&](int x, int y, int c) {
                            return int{rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c]};
                          }),
                HeifCodec::Hevc, 1, quality);
}

// The smallest profile with a full header: 128 bytes of header and a tag count of zero. The fields
// stand at fixed offsets, so their order and sizes must stay as they are.
Bytes IccProfileBytes() {
  Writer w;
  w.U32(132);      // profile size: the header and an empty tag table
  w.Type("none");  // preferred CMM
  w.U32(0x04300000);
  w.Type("mntr");
  w.Type("RGB ");
  w.Type("XYZ ");
  for (int i = 0; i < 3; ++i) w.U32(0);  // date and time
  // The signature has to land at byte 36: six four-byte fields and the twelve bytes of the date
  // come before it.
  w.Type("acsp");
  while (w.bytes.size() < 128) w.U8(0);
  // These four bytes after the 128-byte header bring the total to the 132 announced in the size
  // field.
  w.U32(0);  // no tags
  return w.bytes;
}

RgbPicture LibheifDecode(const Bytes& file) {
  const std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
  // With 0, libheif decodes in the calling thread instead of starting threads of its own.
  heif_context_set_max_decoding_threads(context.get(), 0);
  // The context refers to the bytes of `file` without copying them, so `file` must outlive it;
  // here the context ends with the function.
  Check(heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr), "read");
  heif_image_handle* rawHandle = nullptr;
  Check(heif_context_get_primary_image_handle(context.get(), &rawHandle), "primary");
  const std::unique_ptr<heif_image_handle, HandleRelease> handle(rawHandle);
  heif_image* rawImage = nullptr;
  // Null options mean libheif's defaults, under which rotation, mirroring and cropping are applied
  // to the pixels.
  Check(heif_decode_image(rawHandle, &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr),
        "decode");
  const std::unique_ptr<heif_image, ImageRelease> image(rawImage);
  RgbPicture picture;
  // Taken from the decoded image and not from the handle, so that the size matches the pixels
  // actually copied.
  picture.width = heif_image_get_width(rawImage, heif_channel_interleaved);
  picture.height = heif_image_get_height(rawImage, heif_channel_interleaved);
  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(rawImage, heif_channel_interleaved, &stride);
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* row = plane + static_cast<std::size_t>(y) * stride;
    // Copies the visible part of each row, leaving out the stride's padding, so the pixels end up
    // tightly packed.
    picture.pixels.insert(picture.pixels.end(), row, row + picture.width * 3);
  }
  return picture;
}

// Hops from box to box by their size fields and does not look inside them. The result is the
// offset of the box's size field, or kNoBox.
std::size_t TopLevelBox(const Bytes& file, const char type[4]) {
  for (std::size_t at = 0; at + 8 <= file.size();) {
    if (std::memcmp(file.data() + at + 4, type, 4) == 0) return at;
    const uint32_t size = BigEndian32(file, at);
    // A size below 8 cannot cover the box's own header; stopping here also keeps a size of 0 from
    // looping forever.
    if (size < 8) break;
    at += size;
  }
  return kNoBox;
}

// Finds nested boxes too, by searching for the four letters at each byte position instead of
// following the structure. The first match wins, even if the letters stand in other data. The
// search starts at 4 because the size field comes before the type.
std::size_t AnyBox(const Bytes& file, const char type[4]) {
  for (std::size_t at = 4; at + 4 <= file.size(); ++at) {
    if (std::memcmp(file.data() + at, type, 4) == 0) return at - 4;
  }
  return kNoBox;
}

// Changes just the four size bytes, in a copy: the contents keep their length, so the field can be
// made to disagree with them. `offset` is a box start, as TopLevelBox and AnyBox return it.
Bytes WithBoxSize(Bytes file, std::size_t offset, uint32_t size) {
  for (int i = 0; i < 4; ++i) file[offset + i] = static_cast<uint8_t>(size >> (24 - 8 * i));
  return file;
}

// Cuts the decoder configuration and the coded data out of a file with one HEVC image. Width and
// height are taken from the caller and not checked against the file.
HevcTile TileOf(const Bytes& file, int width, int height) {
  HevcTile tile;
  tile.width = width;
  tile.height = height;
  const std::size_t config = AnyBox(file, "hvcC");
  const std::size_t mdat = TopLevelBox(file, "mdat");
  if (config == kNoBox || mdat == kNoBox) throw std::runtime_error("not a single-image HEVC file");
  // The hvcC box is kept with its header, ready to be put into an ipco, while the mdat below loses
  // its 8 header bytes because several payloads will share a new one.
  tile.hvcC.assign(file.begin() + config, file.begin() + config + BigEndian32(file, config));
  tile.data.assign(file.begin() + mdat + 8, file.begin() + mdat + BigEndian32(file, mdat));
  return tile;
}

// Item ids run from 1: the tiles first, then the grid, then the thumbnail if there is one. With 4
// tiles the grid is 5 and the thumbnail 6. The item list, properties and locations below all rely
// on this numbering.
Bytes AssembleHeifGrid(const HeifGrid& g) {
  const auto count = static_cast<uint16_t>(g.tiles.size());
  const auto gridId = static_cast<uint16_t>(count + 1);
  const bool thumbnail = g.thumbnail.width != 0;
  const auto thumbnailId = static_cast<uint16_t>(count + 2);
  const auto lastId = static_cast<uint16_t>(thumbnail ? thumbnailId : gridId);
  std::vector<uint16_t> references = g.references;
  // Without references of its own the grid uses each tile once, in order; given ones are written
  // as they stand, whatever ids they name.
  if (references.empty()) {
    for (uint16_t id = 1; id <= count; ++id) references.push_back(id);
  }

  Writer ftyp;
  ftyp.Type(g.majorBrand);
  ftyp.U32(0);
  ftyp.Type("mif1");
  ftyp.Type(g.majorBrand);
  Writer hdlr;
  hdlr.U32(0);
  hdlr.Type("pict");
  for (int i = 0; i < 3; ++i) hdlr.U32(0);
  hdlr.U8(0);
  Writer pitm;
  // Makes the grid the primary item, the picture a reader shows.
  pitm.U16(gridId);
  Writer iinf;
  iinf.U16(lastId);
  for (uint16_t id = 1; id <= lastId; ++id) {
    Writer infe;
    infe.U16(id);
    infe.U16(0);
    infe.Type(id == gridId ? "grid" : id == thumbnailId ? "hvc1" : g.tileType);
    infe.U8(0);
    // Tiles are hidden items: only the grid (and its thumbnail) are images of their own.
    iinf.Add(FullBox("infe", infe.bytes, 2, id <= count ? 1 : 0));
  }
  Writer dimg;
  dimg.U16(gridId);
  dimg.U16(static_cast<unsigned>(references.size()));
  // The order matters: the grid is filled row by row from the top left with the items in the order
  // listed here.
  for (const uint16_t id : references) dimg.U16(id);
  // Built in any case, but put into the file only when there is a thumbnail.
  Writer thmb;
  thmb.U16(thumbnailId);
  thmb.U16(1);
  thmb.U16(gridId);
  // Properties: each tile's hvcC (1..n), the tiles' ispe (n + 1), the canvas's ispe (n + 2).
  Writer ipco;
  for (const HevcTile& tile : g.tiles) ipco.Add(tile.hvcC);
  Writer tileSize;
  // One size property serves all tiles, so the first tile's size stands for the rest; without
  // tiles it is 0 x 0.
  tileSize.U32(g.tiles.empty() ? 0 : static_cast<uint32_t>(g.tiles[0].width));
  tileSize.U32(g.tiles.empty() ? 0 : static_cast<uint32_t>(g.tiles[0].height));
  ipco.Add(FullBox("ispe", tileSize.bytes));
  Writer canvasSize;
  canvasSize.U32(g.width);
  canvasSize.U32(g.height);
  ipco.Add(FullBox("ispe", canvasSize.bytes));
  // The thumbnail's hvcC (n + 3) and ispe (n + 4).
  Writer thumbnailSize;
  thumbnailSize.U32(static_cast<uint32_t>(g.thumbnail.width));
  thumbnailSize.U32(static_cast<uint32_t>(g.thumbnail.height));
  if (thumbnail) {
    ipco.Add(g.thumbnail.hvcC);
    ipco.Add(FullBox("ispe", thumbnailSize.bytes));
  }
  Writer ipma;
  ipma.U32(thumbnail ? count + 2u : count + 1u);
  for (uint16_t id = 1; id <= count; ++id) {
    ipma.U16(id);
    ipma.U8(2);
    // The top bit marks the property as essential and the lower seven hold its 1-based position in
    // ipco, so tile 3 gives 0x83. Positions must stay below 128: at most 125 tiles, or 123 with a
    // thumbnail.
    ipma.U8(0x80 | id);
    ipma.U8(count + 1);
  }
  ipma.U16(gridId);
  ipma.U8(1);
  ipma.U8(count + 2);
  if (thumbnail) {
    ipma.U16(thumbnailId);
    ipma.U8(2);
    ipma.U8(0x80 | (count + 3));
    ipma.U8(count + 4);
  }
  Writer iprp;
  iprp.Add(Box("ipco", ipco.bytes));
  iprp.Add(FullBox("ipma", ipma.bytes));
  // The grid descriptor: 16-bit sizes unless the canvas needs 32.
  const uint32_t canvasWidth = g.descriptorWidth ? g.descriptorWidth : g.width;
  // The descriptor's width decides for both sizes: while it is 0, a descriptor height set on its
  // own has no effect.
  const uint32_t canvasHeight = g.descriptorWidth ? g.descriptorHeight : g.height;
  const bool wide = canvasWidth > 0xFFFF || canvasHeight > 0xFFFF;
  Writer descriptor;
  descriptor.U8(0);
  descriptor.U8(wide ? 1 : 0);
  // Rows and columns are stored minus one, so a byte covers 1 to 256.
  descriptor.U8(static_cast<unsigned>(g.rows - 1));
  descriptor.U8(static_cast<unsigned>(g.columns - 1));
  if (wide) {
    descriptor.U32(canvasWidth);
    descriptor.U32(canvasHeight);
  } else {
    descriptor.U16(canvasWidth);
    descriptor.U16(canvasHeight);
  }

  // Every item's data lies in the mdat after the meta box; the offsets do not change the meta's size.
  const auto head = [&](uint32_t mdatData) {
    // Writes everything before the mdat, for item data that starts at file offset `mdatData`.
    Writer iloc;
    iloc.U8(0x44);  // 4-byte offsets and lengths
    iloc.U8(0);     // no base offset, no extent index
    iloc.U16(lastId);
    // Walks through the data in id order: tiles, descriptor, thumbnail. The mdat below must be
    // filled in the same order, or the offsets point at the wrong item.
    uint32_t at = mdatData;
    for (uint16_t id = 1; id <= lastId; ++id) {
      const auto length = static_cast<uint32_t>(id == gridId        ? descriptor.bytes.size()
                                                : id == thumbnailId ? g.thumbnail.data.size()
                                                                    : g.tiles[id - 1].data.size());
      const bool inIdat = g.descriptorInIdat && id == gridId;
      iloc.U16(id);
      if (g.descriptorInIdat) iloc.U16(inIdat ? 1 : 0);  // construction method: the file or the idat
      iloc.U16(0);                                       // this file
      iloc.U16(1);                                       // one extent
      // Offsets into the idat count from its own start, and the descriptor is all it holds, hence
      // 0. It takes no room in the mdat, so `at` does not move on.
      iloc.U32(inIdat ? 0 : at);
      iloc.U32(length);
      if (!inIdat) at += length;
    }
    Writer meta;
    meta.Add(FullBox("hdlr", hdlr.bytes));
    meta.Add(FullBox("pitm", pitm.bytes));
    meta.Add(FullBox("iinf", iinf.bytes));
    Bytes references = Box("dimg", dimg.bytes);
    if (thumbnail) {
      const Bytes thumbnailReference = Box("thmb", thmb.bytes);
      references.insert(references.end(), thumbnailReference.begin(), thumbnailReference.end());
    }
    meta.Add(FullBox("iref", references));
    meta.Add(Box("iprp", iprp.bytes));
    // Version 1 is needed for the construction method field written per item above, so the same
    // flag controls both.
    meta.Add(FullBox("iloc", iloc.bytes, g.descriptorInIdat ? 1 : 0));
    if (g.descriptorInIdat) meta.Add(Box("idat", descriptor.bytes));
    Writer file;
    file.Add(Box("ftyp", ftyp.bytes));
    file.Add(FullBox("meta", meta.bytes));
    return file.bytes;
  };
  // The first pass is made just for its length. If the head is 600 bytes long, the data starts at
  // 608, after the mdat's 8-byte header, and the second pass writes the real offsets.
  const Bytes probe = head(0);
  Writer mdat;
  for (const HevcTile& tile : g.tiles) mdat.Add(tile.data);
  if (!g.descriptorInIdat) mdat.Add(descriptor.bytes);
  if (thumbnail) mdat.Add(g.thumbnail.data);
  Writer file;
  file.Add(head(static_cast<uint32_t>(probe.size() + 8)));
  file.Add(Box("mdat", mdat.bytes));
  return file.bytes;
}

// Like TileOf, but for HEVC or AV1 and with the size read from the file. An hvcC box is looked for
// first and av1C after it.
HeifImageItem CodedImageOf(const Bytes& file) {
  HeifImageItem item;
  std::size_t config = AnyBox(file, "hvcC");
  if (config == kNoBox) {
    config = AnyBox(file, "av1C");
    item.type = "av01";
  }
  const std::size_t size = AnyBox(file, "ispe");
  const std::size_t mdat = TopLevelBox(file, "mdat");
  if (config == kNoBox || size == kNoBox || mdat == kNoBox)
    throw std::runtime_error("not a single-image file");
  item.config.assign(file.begin() + config, file.begin() + config + BigEndian32(file, config));
  // In an ispe box the width follows 4 bytes of size, 4 of type and 4 of version and flags, at 12;
  // the height comes next, at 16.
  item.width = BigEndian32(file, size + 12);
  item.height = BigEndian32(file, size + 16);
  item.data.assign(file.begin() + mdat + 8, file.begin() + mdat + BigEndian32(file, mdat));
  return item;
}

// Puts independent images into one file, with ids in list order and the first as the primary item.
// Unlike the grid's tiles they are not hidden and share no properties.
Bytes AssembleHeifImages(const std::vector<HeifImageItem>& items, const std::string& majorBrand) {
  const auto count = static_cast<uint16_t>(items.size());
  Writer ftyp;
  ftyp.Type(majorBrand);
  ftyp.U32(0);
  ftyp.Type("mif1");
  ftyp.Type(majorBrand);
  Writer hdlr;
  hdlr.U32(0);
  hdlr.Type("pict");
  for (int i = 0; i < 3; ++i) hdlr.U32(0);
  hdlr.U8(0);
  Writer pitm;
  pitm.U16(1);
  Writer iinf;
  iinf.U16(count);
  Writer ipco;
  Writer ipma;
  ipma.U32(count);
  // Counts the boxes put into ipco across all items. A first item with size and crop gets 0x81, 2
  // and 0x83, and the next item's configuration is 0x84. The count must stay below 128, as the top
  // bit is the essential mark.
  unsigned property = 0;
  for (uint16_t id = 1; id <= count; ++id) {
    const HeifImageItem& item = items[id - 1];
    Writer infe;
    infe.U16(id);
    infe.U16(0);
    infe.Type(item.type);
    infe.U8(0);
    iinf.Add(FullBox("infe", infe.bytes, 2));
    std::vector<unsigned> associations;
    ipco.Add(item.config);
    associations.push_back(0x80 | ++property);
    if (item.hasIspe) {
      Writer size;
      size.U32(item.width);
      size.U32(item.height);
      ipco.Add(FullBox("ispe", size.bytes));
      associations.push_back(++property);
    }
    if (item.clapWidth) {
      Writer clap;
      // Four fractions: width, height, and the horizontal and vertical offset of the crop's
      // centre. The offsets are 0/1, so the crop is centred. A clapWidth of 0 means no crop,
      // whatever the height.
      for (const uint32_t value : {item.clapWidth, 1u, item.clapHeight, 1u, 0u, 1u, 0u, 1u}) clap.U32(value);
      ipco.Add(Box("clap", clap.bytes));
      associations.push_back(0x80 | ++property);
    }
    ipma.U16(id);
    ipma.U8(static_cast<unsigned>(associations.size()));
    for (const unsigned association : associations) ipma.U8(association);
  }
  Writer iprp;
  iprp.Add(Box("ipco", ipco.bytes));
  iprp.Add(FullBox("ipma", ipma.bytes));

  const auto head = [&](uint32_t mdatData) {
    Writer iloc;
    iloc.U8(0x44);  // 4-byte offsets and lengths
    iloc.U8(0);     // no base offset
    iloc.U16(count);
    // Follows the order in which the mdat is filled below, one item straight after the other.
    uint32_t at = mdatData;
    for (uint16_t id = 1; id <= count; ++id) {
      const auto length = static_cast<uint32_t>(items[id - 1].data.size());
      iloc.U16(id);
      iloc.U16(0);  // this file
      iloc.U16(1);  // one extent
      iloc.U32(at);
      iloc.U32(length);
      at += length;
    }
    Writer meta;
    meta.Add(FullBox("hdlr", hdlr.bytes));
    meta.Add(FullBox("pitm", pitm.bytes));
    meta.Add(FullBox("iinf", iinf.bytes));
    meta.Add(Box("iprp", iprp.bytes));
    meta.Add(FullBox("iloc", iloc.bytes));
    Writer file;
    file.Add(Box("ftyp", ftyp.bytes));
    file.Add(FullBox("meta", meta.bytes));
    return file.bytes;
  };
  // Measures the head first, as for the grid; offsets take four bytes whatever their value, so
  // both passes have the same length.
  const Bytes probe = head(0);
  Writer mdat;
  for (const HeifImageItem& item : items) mdat.Add(item.data);
  Writer file;
  file.Add(head(static_cast<uint32_t>(probe.size() + 8)));
  file.Add(Box("mdat", mdat.bytes));
  return file.bytes;
}

Bytes MakeHeifGrid(int width, int height, const Bytes& rgb, int tileSide, int quality, int thumbnailWidth,
                   int thumbnailHeight) {
  HeifGrid grid;
  // Rounds up, so that a partly covered tile counts: width 1000 with 512-pixel tiles gives 1511 /
  // 512 = 2 columns.
  grid.columns = (width + tileSide - 1) / tileSide;
  grid.rows = (height + tileSide - 1) / tileSide;
  grid.width = static_cast<uint32_t>(width);
  grid.height = static_cast<uint32_t>(height);
  Bytes tilePixels(static_cast<std::size_t>(tileSide) * tileSide * 3);
  for (int row = 0; row < grid.rows; ++row) {
    for (int column = 0; column < grid.columns; ++column) {
      for (int y = 0; y < tileSide; ++y) {
        // Tiles at the right and bottom edges are full size, so the picture's last row and column
        // are repeated to fill them. At width 1000, column 1 of 512-pixel tiles reaches 999 at x =
        // 487 and stays there.
        const int sy = std::min(row * tileSide + y, height - 1);
        for (int x = 0; x < tileSide; ++x) {
          const int sx = std::min(column * tileSide + x, width - 1);
          std::memcpy(&tilePixels[(static_cast<std::size_t>(y) * tileSide + x) * 3],
                      &rgb[(static_cast<std::size_t>(sy) * width + sx) * 3], 3);
        }
      }
      // Encodes each tile as a file of its own and keeps the configuration and data, in the
      // row-by-row order the grid's default references need.
      grid.tiles.push_back(
          TileOf(EncodeHeifRgb(tileSide, tileSide, tilePixels, quality), tileSide, tileSide));
    }
  }
  if (thumbnailWidth > 0 && thumbnailHeight > 0) {
    Bytes thumbnailPixels(static_cast<std::size_t>(thumbnailWidth) * thumbnailHeight * 3);
    for (int y = 0; y < thumbnailHeight; ++y) {
      for (int x = 0; x < thumbnailWidth; ++x) {
        // The row is divided out before it is multiplied by the width, so the offset starts at a
        // whole row. Shrinking 100 x 100 to 30 x 30, (x 2, y 1) takes row 3, column 6: pixel 306,
        // byte 918.
        const std::size_t from =
            (static_cast<std::size_t>(y) * height / thumbnailHeight * width + x * width / thumbnailWidth) * 3;
        std::memcpy(&thumbnailPixels[(static_cast<std::size_t>(y) * thumbnailWidth + x) * 3], &rgb[from], 3);
      }
    }
    grid.thumbnail = TileOf(EncodeHeifRgb(thumbnailWidth, thumbnailHeight, thumbnailPixels, quality),
                            thumbnailWidth, thumbnailHeight);
  }
  return AssembleHeifGrid(grid);
}

}  // namespace fenmora::test_support
