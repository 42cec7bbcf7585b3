/*
 * Builds PNG and WebP files in memory from fixture descriptions, derives damaged or oversized
 * variants of them, and decodes files with libspng and libwebp into upright RGB pictures to
 * compare against. A PNG is assembled by hand: sample values come from a formula on the pixel's
 * position, are packed into rows, deflated and framed as checksummed chunks. WebP pictures go
 * through libwebp's encoder and muxer, or into a hand-written RIFF container whose headers and
 * contents may disagree. Both reference decoders end the same way, flattening onto white and then
 * turning by the orientation. Nothing is kept between calls, so equal fixtures give equal pixels.
 */
#include "tests/support/png_webp_fixtures.h"

#include <spng.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tests/support/exif_blocks.h"
#include "workspace/formats/jpeg/exif_orientation.h"

namespace fenmora::test_support {
namespace {

// Most significant byte first, the order PNG uses for its integers; RIFF fields go through PutLe
// instead.
void Append32(Bytes& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Samples per stored pixel, not per shown colour: a palette pixel (3) is one index, grey with
// alpha (4) is two samples. Truecolour (2) takes the default.
unsigned Channels(uint8_t colourType) {
  switch (colourType) {
    case 0:
    case 3:
      return 1;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 3;
  }
}

// As many entries as an index of this depth can name: 4 at depth 2, 256 at depth 8. Sample, PLTE
// and tRNS share this count, so no stored index points past the palette.
unsigned PaletteEntries(const PngFixture& f) {
  return std::min(256u, 1u << f.bitDepth);
}

// Sample `c` of stored pixel (x, y), within the depth's range; the alpha channel sweeps from clear to opaque.
unsigned Sample(const PngFixture& f, unsigned x, unsigned y, unsigned c) {
  // The largest value the depth can hold: 1 at depth 1, 65535 at depth 16.
  const unsigned max = (1u << f.bitDepth) - 1;
  // Neighbouring columns differ by one index and rows by three: at depth 2, pixel (5, 2) gives 11
  // % 4 = 3.
  if (f.colourType == 3) return (x + 3 * y) % PaletteEntries(f);
  const bool alpha = (f.colourType == 4 && c == 1) || (f.colourType == 6 && c == 3);
  // Pixel (0, 0) is fully clear. The factor 4099 carries small positions into the high byte of
  // 16-bit samples as well: pixel (1, 0) gives 94277, which is 69 at depth 8 and 28741 at depth
  // 16.
  if (alpha) return ((x * 23 + y * 61) * 4099u) % (max + 1);
  // The unsigned product wraps at 32 bits by definition. The shift binds after the multiplication,
  // so it drops the product's seven lowest bits before the reduction to the depth's range.
  return ((x * 2039 + y * 4093 + c * 12343 + x * y * 7) * 2654435761u >> 7) % (max + 1);
}

// One row of the pixels at columns x0, x0 + dx, ... in row y, packed at the fixture's depth, after its filter
// byte (none).
void AppendRow(const PngFixture& f, unsigned y, unsigned x0, unsigned dx, Bytes& out) {
  // Filter type 0 leaves the row's bytes as they are, so a reader needs no earlier row or pixel to
  // restore them.
  out.push_back(0);
  const unsigned channels = Channels(f.colourType);
  unsigned bits = 0, filled = 0;
  for (unsigned x = x0; x < f.width; x += dx) {
    for (unsigned c = 0; c < channels; ++c) {
      const unsigned value = Sample(f, x, y, c);
      // PNG stores 16-bit samples high byte first.
      if (f.bitDepth == 16) {
        out.push_back(static_cast<uint8_t>(value >> 8));
        out.push_back(static_cast<uint8_t>(value));
      } else if (f.bitDepth == 8) {
        out.push_back(static_cast<uint8_t>(value));
      } else {
        // Earlier pixels take the higher bits. Depths 1, 2 and 4 divide 8, so the count lands on
        // exactly 8 and no sample straddles two bytes: at depth 2 the values 1, 2, 3, 0 become
        // 0x6C.
        bits = (bits << f.bitDepth) | value;
        filled += f.bitDepth;
        if (filled == 8) {
          out.push_back(static_cast<uint8_t>(bits));
          bits = filled = 0;
        }
      }
    }
  }
  // A row ends on a byte boundary, with the leftover samples moved to the top of the last byte. At
  // depth 1 and width 37, five samples remain and are shifted up by 3.
  if (filled) out.push_back(static_cast<uint8_t>(bits << (8 - filled)));
}

// The bytes that go into IDAT before compression. An interlaced picture is written as seven
// smaller pictures one after the other, each row of which has its own filter byte and starts on a
// new byte.
Bytes RawImageData(const PngFixture& f) {
  Bytes raw;
  if (!f.interlaced) {
    for (unsigned y = 0; y < f.height; ++y) AppendRow(f, y, 0, 1, raw);
    return raw;
  }
  struct Pass {
    unsigned x, y, dx, dy;
  };
  // Adam7's passes as first column, first row, column step and row step. The second, {4, 0, 8, 8},
  // takes columns 4, 12, 20 of rows 0, 8, 16. Together they visit each pixel once, and a decoder
  // expects them in this order.
  constexpr Pass kPasses[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  for (const Pass& pass : kPasses) {
    // Without this a picture 1 pixel wide would get lone filter bytes for the pass starting at
    // column 4, and the decoder would read the later passes shifted. Passes with no rows need no
    // such test, since the inner loop does not run.
    if (pass.x >= f.width) continue;  // a pass with no columns has no rows either
    for (unsigned y = pass.y; y < f.height; y += pass.dy) AppendRow(f, y, pass.x, pass.dx, raw);
  }
  return raw;
}

// No terminating NUL is copied; chunk layouts that need one add it themselves.
Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Lays straight (not premultiplied) RGBA over white, rounding to nearest by adding 127 before
// dividing by 255. A colour of 100 at alpha 128 gives (12800 + 32385 + 127) / 255 = 177; alpha 255
// returns the colour unchanged and alpha 0 gives 255.
Bytes Flatten(const uint8_t* rgba, std::size_t pixels) {
  Bytes rgb;
  rgb.reserve(pixels * 3);
  for (std::size_t i = 0; i < pixels; ++i) {
    const unsigned a = rgba[4 * i + 3];
    for (int c = 0; c < 3; ++c)
      rgb.push_back(static_cast<uint8_t>((rgba[4 * i + c] * a + 255 * (255 - a) + 127) / 255));
  }
  return rgb;
}

// Takes the stored picture's size and pixels and returns the picture as shown. The width and
// height passed in are the stored ones; the result's are exchanged when the orientation swaps
// sides.
RgbImage Upright(int width, int height, const Bytes& rgb, int orientation) {
  const auto turn = OrientationFromTag(static_cast<uint32_t>(orientation));
  RgbImage image;
  image.width = SwapsSides(turn) ? height : width;
  image.height = SwapsSides(turn) ? width : height;
  image.pixels.resize(rgb.size());
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // Works from the shown pixel back to the stored one, so each target pixel is written exactly
      // once. The stored row length is `width`, not image.width, and the two differ after a
      // quarter turn.
      const StoredPoint from = StoredPointOf(turn, x, y, width, height);
      std::memcpy(&image.pixels[3 * (static_cast<std::size_t>(y) * image.width + x)],
                  &rgb[3 * (static_cast<std::size_t>(from.y) * width + from.x)], 3);
    }
  }
  return image;
}

// Frees the encoder's output on every way out of a scope, exceptions included. The bytes at
// writer.mem live only as long as this object, so they must be copied or handed on before it goes.
struct WebpMemoryWriterOwner {
  WebPMemoryWriter writer;
  WebpMemoryWriterOwner() { WebPMemoryWriterInit(&writer); }
  ~WebpMemoryWriterOwner() { WebPMemoryWriterClear(&writer); }
};

// The picture of a WebP fixture, RGBA: smooth gradients, and an alpha sweeping from clear to opaque.
Bytes WebpPixels(const WebpFixture& f, int frame) {
  // Rows from top to bottom, four bytes a pixel with no padding, as PictureOf's stride of 4 *
  // width expects.
  Bytes rgba;
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      // The last column reaches 255; the max keeps a picture 1 pixel wide from dividing by zero.
      // Rows do the same in green.
      rgba.push_back(static_cast<uint8_t>(x * 255 / std::max(1, f.width - 1)));
      rgba.push_back(static_cast<uint8_t>(y * 255 / std::max(1, f.height - 1)));
      // The condition covers the whole subtraction: frame 0 runs from 200 down to 137 along the
      // diagonals, later frames are a flat 40. A decoder that returned the wrong frame would
      // therefore show it in blue.
      rgba.push_back(static_cast<uint8_t>(frame ? 40 : 200 - (x + y) % 64));
      rgba.push_back(f.alpha ? static_cast<uint8_t>((x * 7 + y * 11) % 256) : 255);
    }
  }
  return rgba;
}

// The returned struct holds pointers to buffers that libwebp allocated, and copying it does not
// copy them. The caller must release it once with WebPPictureFree.
WebPPicture PictureOf(const WebpFixture& f, const Bytes& rgba) {
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) throw std::runtime_error("WebPPictureInit");
  // Set before the import, which stores the pixels as ARGB or converts them to YUV according to
  // this flag. Lossless coding would lose exactness if it started from YUV.
  picture.use_argb = f.lossless ? 1 : 0;
  picture.width = f.width;
  picture.height = f.height;
  if (!WebPPictureImportRGBA(&picture, rgba.data(), 4 * f.width)) throw std::runtime_error("import");
  return picture;
}

// One picture to a complete WebP file, without metadata; WithChunks adds that afterwards.
Bytes EncodeStill(const WebpFixture& f) {
  WebPConfig config;
  if (!WebPConfigInit(&config)) throw std::runtime_error("WebPConfigInit");
  config.lossless = f.lossless ? 1 : 0;
  config.quality = static_cast<float>(f.quality);
  const Bytes rgba = WebpPixels(f, 0);
  WebPPicture picture = PictureOf(f, rgba);
  WebpMemoryWriterOwner out;
  // WebPMemoryWrite finds its buffer through custom_ptr, so the two are set together and `out`
  // must outlive the encoding.
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &out.writer;
  // The outcome is kept rather than thrown at once, so that the picture is freed on failure too.
  const bool ok = WebPEncode(&config, &picture) != 0;
  WebPPictureFree(&picture);
  if (!ok) throw std::runtime_error("WebPEncode");
  return Bytes(out.writer.mem, out.writer.mem + out.writer.size);
}

// Two frames of 100 ms each, covering the whole canvas. The second has a different blue, which
// lets a test tell the first frame from the last.
Bytes EncodeAnimation(const WebpFixture& f) {
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options)) throw std::runtime_error("WebPAnimEncoderOptionsInit");
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(f.width, f.height, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = f.lossless ? 1 : 0;
  config.quality = static_cast<float>(f.quality);
  bool ok = encoder != nullptr;
  for (int frame = 0; ok && frame < 2; ++frame) {
    const Bytes rgba = WebpPixels(f, frame);
    WebPPicture picture = PictureOf(f, rgba);
    // The third argument is the frame's start in milliseconds, 0 and then 100; a frame's duration
    // comes from the next call's timestamp.
    ok = WebPAnimEncoderAdd(encoder, &picture, frame * 100, &config) != 0;
    WebPPictureFree(&picture);
  }
  WebPData data;
  WebPDataInit(&data);
  // The null frame at 200 ms closes the sequence and so gives the second frame its 100 ms. It has
  // to come before the assembly, and both are skipped once something has failed.
  ok = ok && WebPAnimEncoderAdd(encoder, nullptr, 200, nullptr) && WebPAnimEncoderAssemble(encoder, &data);
  WebPAnimEncoderDelete(encoder);
  if (!ok) throw std::runtime_error("WebPAnimEncoder");
  // The assembled bytes belong to libwebp, so they are copied before WebPDataClear releases them.
  Bytes file(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  return file;
}

// With nothing to add, the file comes back byte for byte, still in its simple form. Otherwise it
// is taken apart and put together again, which gives it the extended VP8X header that metadata
// requires.
Bytes WithChunks(const Bytes& file, const Bytes& icc, const Bytes& exif) {
  if (icc.empty() && exif.empty()) return file;
  const WebPData in{file.data(), file.size()};
  WebPMux* mux = WebPMuxCreate(&in, 1);
  if (!mux) throw std::runtime_error("WebPMuxCreate");
  bool ok = true;
  if (!icc.empty()) {
    const WebPData chunk{icc.data(), icc.size()};
    // The 1 asks the muxer for its own copy, since `chunk` is only a view of the caller's bytes.
    ok = ok && WebPMuxSetChunk(mux, "ICCP", &chunk, 1) == WEBP_MUX_OK;
  }
  if (!exif.empty()) {
    const WebPData chunk{exif.data(), exif.size()};
    ok = ok && WebPMuxSetChunk(mux, "EXIF", &chunk, 1) == WEBP_MUX_OK;
  }
  WebPData out;
  WebPDataInit(&out);
  ok = ok && WebPMuxAssemble(mux, &out) == WEBP_MUX_OK;
  WebPMuxDelete(mux);
  if (!ok) throw std::runtime_error("WebPMux");
  Bytes result(out.bytes, out.bytes + out.size);
  WebPDataClear(&out);
  return result;
}

}  // namespace

// Length, type, data and checksum, 12 bytes more than the data: an empty IEND takes 12. The length
// counts the data alone, while the CRC covers type and data but not the length.
Bytes PngChunk(const char type[4], const Bytes& data) {
  // Sized first and then filled: GCC 12 at -O3 warns falsely on inserts into a vector that is still empty.
  Bytes chunk(8 + data.size());
  for (int i = 0; i < 4; ++i) {
    chunk[i] = static_cast<uint8_t>(data.size() >> (24 - 8 * i));
    chunk[4 + i] = static_cast<uint8_t>(type[i]);
  }
  std::copy(data.begin(), data.end(), chunk.begin() + 8);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  // zlib takes a null buffer as a request for the initial value, not as no bytes.
  if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  Append32(chunk, static_cast<uint32_t>(crc));
  return chunk;
}

// A complete zlib stream at the strongest level. compress2 reads `size` as the room available and
// writes back the bytes used, hence the resize afterwards.
Bytes Deflated(const Bytes& bytes) {
  uLongf size = compressBound(bytes.size());
  Bytes out(size);
  if (compress2(out.data(), &size, bytes.data(), bytes.size(), 9) != Z_OK) throw std::runtime_error("zlib");
  out.resize(size);
  return out;
}

// A valid zlib stream that inflates to `mebibytes` MiB of one byte value, made by compressing just
// three MiB and repeating the last result. 1024 gives 1 GiB. Fewer than 3 throws.
Bytes ZlibBomb(uint8_t byte, std::size_t mebibytes) {
  const Bytes mib(std::size_t{1} << 20, byte);
  z_stream z{};
  if (deflateInit(&z, 9) != Z_OK) throw std::runtime_error("zlib");
  // Feeds one MiB, or nothing, to the same running deflate state and returns what that call put
  // out. The calls must stay in order, because each result depends on the window left by the one
  // before.
  const auto step = [&z, &mib](int flush, bool input) {
    Bytes out(deflateBound(&z, mib.size()) + 64);
    z.next_in = const_cast<Bytef*>(mib.data());
    z.avail_in = input ? static_cast<uInt>(mib.size()) : 0;
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    out.resize(out.size() - z.avail_out);
    return out;
  };
  // Once the window is full of the byte, each MiB compresses to the same bytes: the middle is repeated.
  Bytes stream = step(Z_SYNC_FLUSH, true);
  // A sync flush ends on a byte boundary, which is what lets pieces be joined as plain bytes
  // later.
  const Bytes second = step(Z_SYNC_FLUSH, true);
  const Bytes steady = step(Z_SYNC_FLUSH, true);
  // Two equal pieces in a row show that the state has settled; repeating a piece from before that
  // point could produce a stream that inflates to something else.
  if (second != steady || mebibytes < 3) throw std::runtime_error("no steady state");
  // The first MiB is in the stream already; the second and the steady ones compress alike.
  for (std::size_t i = 1; i < mebibytes; ++i) stream.insert(stream.end(), steady.begin(), steady.end());
  // Takes no input: it emits the closing block and the four-byte Adler-32 trailer.
  Bytes end = step(Z_FINISH, false);
  deflateEnd(&z);
  // The trailer's checksum is over what zlib saw; the stream holds more.
  uLong adler = adler32(1, mib.data(), static_cast<uInt>(mib.size()));
  // The checksum of one MiB. Combining it once for each further MiB gives the checksum of the full
  // length without running over those bytes: 1023 combinations for 1 GiB.
  const uLong one = adler;
  for (std::size_t i = 1; i < mebibytes; ++i)
    adler = adler32_combine(adler, one, static_cast<z_off_t>(mib.size()));
  // Replaces the trailer in place, high byte first as zlib stores it. Left alone, it would
  // describe three MiB and the stream would fail its check at the end.
  for (int i = 0; i < 4; ++i) end[end.size() - 4 + i] = static_cast<uint8_t>(adler >> (24 - 8 * i));
  stream.insert(stream.end(), end.begin(), end.end());
  return stream;
}

namespace {

// A zTXt or iCCP chunk's data: the keyword, its NUL, the compression method (0, deflate), the compressed
// bytes.
Bytes KeywordAndCompressed(const std::string& keyword, const Bytes& compressed) {
  Bytes data = Text(keyword);
  data.insert(data.end(), {0, 0});
  data.insert(data.end(), compressed.begin(), compressed.end());
  return data;
}

}  // namespace

// Chunks go out in the order PNG demands: IHDR first, iCCP before PLTE, PLTE before tRNS, these
// before IDAT, and IEND last. Moving an add() call can make a fixture invalid.
Bytes MakePng(const PngFixture& f) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  Append32(ihdr, f.width);
  Append32(ihdr, f.height);
  // After the two sizes come depth, colour type, compression 0, filter method 0 and the interlace
  // flag, 13 bytes in total.
  ihdr.insert(ihdr.end(), {f.bitDepth, f.colourType, 0, 0, static_cast<uint8_t>(f.interlaced ? 1 : 0)});
  const auto add = [&png](const Bytes& chunk) { png.insert(png.end(), chunk.begin(), chunk.end()); };
  add(PngChunk("IHDR", ihdr));
  if (!f.iccProfile.empty()) {
    add(PngChunk("iCCP", KeywordAndCompressed("profile", Deflated(f.iccProfile))));
  }
  // An orientation of 0 means that no eXIf chunk is written, which differs from writing
  // orientation 1.
  if (f.orientation) add(PngChunk("eXIf", OrientationTiff(static_cast<uint16_t>(f.orientation), true)));
  if (f.colourType == 3) {
    // The steps wrap at 256. Since 53 is odd, no two of up to 256 entries have the same red, so a
    // wrong index shows as a wrong colour. Entry 10 is (18, 222, 201).
    Bytes plte;
    for (unsigned i = 0; i < PaletteEntries(f); ++i)
      plte.insert(plte.end(), {static_cast<uint8_t>(i * 53), static_cast<uint8_t>(i * 97 + 20),
                               static_cast<uint8_t>(255 - i * 31)});
    add(PngChunk("PLTE", plte));
  }
  if (f.trns) {
    // For a palette this is one alpha per entry: the first clear, the second opaque, the rest in
    // between, such as 152 for entry 2. For grey and truecolour it is a single colour to be
    // treated as clear.
    Bytes trns;
    if (f.colourType == 3) {
      for (unsigned i = 0; i < PaletteEntries(f); ++i)
        trns.push_back(i == 0 ? 0 : i == 1 ? 255 : static_cast<uint8_t>(i * 71 + 10));
    } else {
      // The key is the colour of stored pixel (1, 0), so some pixels are transparent.
      for (unsigned c = 0; c < Channels(f.colourType); ++c) {
        // A key takes two bytes per channel whatever the depth, and holds the sample unscaled, so
        // it matches the stored value exactly.
        const unsigned value = Sample(f, 1, 0, c);
        trns.insert(trns.end(), {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
      }
    }
    add(PngChunk("tRNS", trns));
  }
  // Inserted as they are: the caller supplies whole chunks, already framed by PngChunk.
  png.insert(png.end(), f.chunksBeforeData.begin(), f.chunksBeforeData.end());
  add(PngChunk("IDAT", Deflated(RawImageData(f))));
  png.insert(png.end(), f.chunksAfterData.begin(), f.chunksAfterData.end());
  add(PngChunk("IEND", {}));
  return png;
}

// An 8-bit truecolour PNG of the given pixels, which must hold 3 * width * height bytes without
// row padding. `level` is zlib's compression level.
Bytes EncodePngRgb(uint32_t width, uint32_t height, const Bytes& rgb, int level) {
  Bytes raw;
  raw.reserve(static_cast<std::size_t>(height) * (3 * width + 1));
  for (uint32_t y = 0; y < height; ++y) {
    // The Sub filter, as encoders choose for photos: each byte less the one a pixel to its left.
    raw.push_back(1);
    const uint8_t* row = &rgb[static_cast<std::size_t>(y) * 3 * width];
    // The first pixel has nothing to its left and is stored as it is. Differences wrap at 256: the
    // row 10, 20, 30, 12, 19, 33 becomes 10, 20, 30, 2, 255, 3.
    for (uint32_t i = 0; i < 3 * width; ++i)
      raw.push_back(static_cast<uint8_t>(row[i] - (i >= 3 ? row[i - 3] : 0)));
  }
  uLongf size = compressBound(raw.size());
  Bytes data(size);
  if (compress2(data.data(), &size, raw.data(), raw.size(), level) != Z_OK) throw std::runtime_error("zlib");
  data.resize(size);
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  Append32(ihdr, width);
  Append32(ihdr, height);
  // Depth 8 and colour type 2 (truecolour), then default compression, filter method and no
  // interlacing.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  for (const Bytes& chunk : {PngChunk("IHDR", ihdr), PngChunk("IDAT", data), PngChunk("IEND", {})})
    png.insert(png.end(), chunk.begin(), chunk.end());
  return png;
}

// Returns where the chunk's length field starts, so its type is at +4, its data at +8 and its CRC
// right after the data. The first match wins, and kNoChunk means there is none.
std::size_t ChunkAt(const Bytes& png, const char type[4]) {
  // Starts past the 8-byte signature and goes on only while a whole length and type can be read.
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::size_t length = (std::size_t{png[at]} << 24) | (std::size_t{png[at + 1]} << 16) |
                               (std::size_t{png[at + 2]} << 8) | png[at + 3];
    if (std::memcmp(&png[at + 4], type, 4) == 0) return at;
    // The 12 bytes are length, type and CRC around the data. A length that overshoots the file
    // ends the loop.
    at += 12 + length;
  }
  return kNoChunk;
}

// The picture is encoded first and metadata is added to the finished file, so still and animated
// fixtures take the same path.
Bytes MakeWebp(const WebpFixture& f) {
  const Bytes file = f.animated ? EncodeAnimation(f) : EncodeStill(f);
  Bytes exif = f.orientation ? OrientationTiff(static_cast<uint16_t>(f.orientation)) : Bytes{};
  // The six-byte prefix that JPEG puts before the TIFF data. Without an orientation the chunk then
  // holds the prefix alone, and it is still written because it is no longer empty.
  if (f.exifHeader) exif.insert(exif.begin(), {'E', 'x', 'i', 'f', 0, 0});
  return WithChunks(file, f.iccProfile, exif);
}

// Encodes each rectangle as a picture of its own and places it on a canvas of any size the muxer
// accepts, so the frames need not cover it.
Bytes MakeWebpAnimation(const WebpAnimation& animation) {
  WebPMux* mux = WebPMuxNew();
  if (!mux) throw std::runtime_error("WebPMuxNew");
  bool ok = WebPMuxSetCanvasSize(mux, animation.canvasWidth, animation.canvasHeight) == WEBP_MUX_OK;
  // White background, and a loop count of 0, which means endless.
  const WebPMuxAnimParams params{0xFFFFFFFFu, 0};
  ok = ok && WebPMuxSetAnimationParams(mux, &params) == WEBP_MUX_OK;
  for (std::size_t i = 0; ok && i < animation.frames.size(); ++i) {
    const WebpFrameRect& rect = animation.frames[i];
    WebpFixture f;
    f.width = rect.width;
    f.height = rect.height;
    f.lossless = animation.lossless;
    f.alpha = animation.alpha;
    // The first frame has the varying blue, later ones the flat 40.
    const Bytes rgba = WebpPixels(f, i == 0 ? 0 : 1);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = f.lossless ? 1 : 0;
    config.quality = static_cast<float>(f.quality);
    WebPPicture picture = PictureOf(f, rgba);
    WebpMemoryWriterOwner out;
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &out.writer;
    ok = WebPEncode(&config, &picture) != 0;
    WebPPictureFree(&picture);
    WebPMuxFrameInfo frame{};
    // Points into `out`, which is destroyed at the end of this turn of the loop; the 1 passed to
    // WebPMuxPushFrame makes the muxer copy the bytes before that.
    frame.bitstream = {out.writer.mem, out.writer.size};
    // WebP stores offsets in units of two pixels, so rectangles should start at even positions.
    frame.x_offset = rect.left;
    frame.y_offset = rect.top;
    frame.duration = 100;
    frame.id = WEBP_CHUNK_ANMF;
    frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
    frame.blend_method = WEBP_MUX_BLEND;
    ok = ok && WebPMuxPushFrame(mux, &frame, 1) == WEBP_MUX_OK;
  }
  WebPData data;
  WebPDataInit(&data);
  ok = ok && WebPMuxAssemble(mux, &data) == WEBP_MUX_OK;
  WebPMuxDelete(mux);
  if (!ok) throw std::runtime_error("WebPMux animation");
  Bytes file(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  return file;
}

namespace {

// The low `bytes` bytes of the value, least significant first: 100 in three bytes is 64 00 00 in
// hexadecimal. Higher bits are dropped, and `bytes` may be at most 4.
void PutLe(Bytes& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The size field counts the payload without the padding byte, which keeps the next chunk at an
// even offset. A payload of 5 bytes makes a chunk of 14 with 5 written as its size.
Bytes RiffChunk(const char fourcc[4], const Bytes& payload) {
  Bytes chunk(fourcc, fourcc + 4);
  PutLe(chunk, static_cast<uint32_t>(payload.size()), 4);
  chunk.insert(chunk.end(), payload.begin(), payload.end());
  if (payload.size() % 2) chunk.push_back(0);
  return chunk;
}

}  // namespace

// Writes the container directly, without checking that canvas, frame boxes and bitstreams agree,
// which is what the contradictory files below rely on. Canvas and boxes must be at least 1 x 1,
// because sizes are stored less one.
Bytes HandMadeAnimation(int canvasWidth, int canvasHeight, const std::vector<HandMadeFrame>& frames) {
  Bytes vp8x;
  PutLe(vp8x, 0x02, 4);  // the animation flag
  PutLe(vp8x, static_cast<uint32_t>(canvasWidth - 1), 3);
  PutLe(vp8x, static_cast<uint32_t>(canvasHeight - 1), 3);
  Bytes anim;
  PutLe(anim, 0xFFFFFFFFu, 4);  // background colour
  PutLe(anim, 0, 2);            // loop forever
  Bytes body = {'W', 'E', 'B', 'P'};
  for (const Bytes& chunk : {RiffChunk("VP8X", vp8x), RiffChunk("ANIM", anim)})
    body.insert(body.end(), chunk.begin(), chunk.end());
  for (const HandMadeFrame& frame : frames) {
    Bytes anmf;
    // Offsets are stored halved, so 320 becomes 160 and an odd offset would lose its last pixel.
    PutLe(anmf, static_cast<uint32_t>(frame.left / 2), 3);
    PutLe(anmf, static_cast<uint32_t>(frame.top / 2), 3);
    PutLe(anmf, static_cast<uint32_t>(frame.boxWidth - 1), 3);
    PutLe(anmf, static_cast<uint32_t>(frame.boxHeight - 1), 3);
    PutLe(anmf, 100, 3);  // duration
    anmf.push_back(0);    // blend, keep
    // The bitstream is a whole chunk with its own name and size, as PlainBitstream and
    // BitstreamHeaderOnly return it.
    anmf.insert(anmf.end(), frame.bitstream.begin(), frame.bitstream.end());
    const Bytes chunk = RiffChunk("ANMF", anmf);
    body.insert(body.end(), chunk.begin(), chunk.end());
  }
  Bytes file = {'R', 'I', 'F', 'F'};
  // Counts "WEBP" and the chunks after it, but not these first eight bytes.
  PutLe(file, static_cast<uint32_t>(body.size()), 4);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// A decodable picture of one grey, which compresses to very little even when large. The result is
// the VP8 or VP8L chunk with its header, ready for a HandMadeFrame.
Bytes PlainBitstream(int width, int height, bool lossless) {
  const Bytes rgb(static_cast<std::size_t>(3 * width) * static_cast<std::size_t>(height), 0x60);
  uint8_t* out = nullptr;
  const std::size_t size = lossless ? WebPEncodeLosslessRGB(rgb.data(), width, height, 3 * width, &out)
                                    : WebPEncodeRGB(rgb.data(), width, height, 3 * width, 90, &out);
  // Catches a failed encoding, which returns 0, and keeps the 12 skipped below from running past
  // the end.
  if (size < 12) throw std::runtime_error("WebPEncode");
  Bytes bitstream(out + 12, out + size);  // the file's one chunk, after "RIFF", its size and "WEBP"
  WebPFree(out);
  return bitstream;
}

// A chunk that states a size and then ends, without picture data: 5 bytes of payload when
// lossless, 10 when lossy.
Bytes BitstreamHeaderOnly(int width, int height, bool lossless) {
  Bytes payload;
  if (lossless) {
    payload.push_back(0x2F);  // the signature; then 14 bits of width - 1, 14 of height - 1, alpha, version 0
    // The four bytes leave the alpha bit and the three version bits at 0. A side of 16384 is the
    // most that 14 bits can express.
    PutLe(payload, static_cast<uint32_t>(width - 1) | static_cast<uint32_t>(height - 1) << 14, 4);
    return RiffChunk("VP8L", payload);
  }
  PutLe(payload, 0x10, 3);  // a shown key frame of version 0 whose first partition is 0 bytes long
  // The start code that marks a VP8 key frame; a decoder rejects the header without it.
  payload.insert(payload.end(), {0x9D, 0x01, 0x2A});
  // Sides are stored as they are here, not less one. The two top bits of each field are a scaling
  // code, which stays 0 for sides up to 16383.
  PutLe(payload, static_cast<uint32_t>(width), 2);
  PutLe(payload, static_cast<uint32_t>(height), 2);
  return RiffChunk("VP8 ", payload);
}

// Returns the complete file, unlike PlainBitstream, for tightly packed RGB rows.
Bytes EncodeWebpRgb(int width, int height, const Bytes& rgb, int quality) {
  uint8_t* out = nullptr;
  const std::size_t size =
      WebPEncodeRGB(rgb.data(), width, height, 3 * width, static_cast<float>(quality), &out);
  if (size == 0) throw std::runtime_error("WebPEncodeRGB");
  Bytes file(out, out + size);
  WebPFree(out);
  return file;
}

// The first error stops the remaining steps through `code`, and the context is freed before that
// error is thrown, so neither outcome leaks it.
RgbImage LibspngReference(const Bytes& png, int orientation) {
  spng_ctx* context = spng_ctx_new(0);
  spng_set_png_buffer(context, png.data(), png.size());
  std::size_t size = 0;
  int code = spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size);
  Bytes rgba(size);
  // SPNG_DECODE_TRNS turns a tRNS chunk into alpha. Without it those pixels would come out opaque
  // and would not be blended with white.
  if (code == 0) code = spng_decode_image(context, rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
  spng_ihdr ihdr{};
  if (code == 0) code = spng_get_ihdr(context, &ihdr);
  spng_ctx_free(context);
  if (code != 0) throw std::runtime_error(spng_strerror(code));
  return Upright(static_cast<int>(ihdr.width), static_cast<int>(ihdr.height), Flatten(rgba.data(), size / 4),
                 orientation);
}

// For an animation the reference is the first frame as drawn on the whole canvas, not the frame's
// rectangle alone.
RgbImage LibwebpReference(const Bytes& webp, int orientation) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(webp.data(), webp.size(), &features) != VP8_STATUS_OK)
    throw std::runtime_error("WebPGetFeatures");
  Bytes rgb;
  int width = 0, height = 0;
  if (features.has_animation) {
    const WebPData data{webp.data(), webp.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    // Straight alpha, which Flatten expects; the premultiplied modes would darken half-clear
    // pixels a second time.
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    WebPAnimInfo info;
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder, &info) ||
        !WebPAnimDecoderGetNext(decoder, &canvas, &timestamp)) {
      WebPAnimDecoderDelete(decoder);
      throw std::runtime_error("WebPAnimDecoder");
    }
    width = static_cast<int>(info.canvas_width);
    height = static_cast<int>(info.canvas_height);
    // The canvas belongs to the decoder, so it has to be flattened before the decoder is deleted.
    rgb = Flatten(canvas, static_cast<std::size_t>(width) * height);
    WebPAnimDecoderDelete(decoder);
  } else {
    uint8_t* rgba = WebPDecodeRGBA(webp.data(), webp.size(), &width, &height);
    if (!rgba) throw std::runtime_error("WebPDecodeRGBA");
    rgb = Flatten(rgba, static_cast<std::size_t>(width) * height);
    WebPFree(rgba);
  }
  return Upright(width, height, rgb, orientation);
}

// Each entry carries a function that builds its file, so the large ones take memory only when
// asked for. The flag is true for PNG and false for WebP. The [=] captures copy the small helpers,
// which keeps the functions usable after this one returns.
std::vector<HostileFile> HostilePngAndWebpFiles() {
  const auto cut = [](const Bytes& file, std::size_t size) {
    return Bytes(file.begin(), file.begin() + static_cast<long>(size));
  };
  // Inverting the byte guarantees that it differs from what was there, which matters when it is
  // part of a checksum.
  const auto flipped = [](Bytes file, std::size_t at) {
    file.at(at) ^= 0xFF;  // at(): GCC 12 at -O3 warns falsely on [] here
    return file;
  };
  const auto idatOf = [](const Bytes& png) { return ChunkAt(png, "IDAT"); };
  // Reads just the low 16 bits of the length, enough for an IDAT below 65,536 bytes. A much larger
  // default fixture would need the other two as well.
  const auto idatLength = [](const Bytes& png, std::size_t idat) {
    return (std::size_t{png[idat + 2]} << 8) | png[idat + 3];
  };
  const auto withChunk = [](const char type[4], const Bytes& data) {
    PngFixture f;
    f.chunksBeforeData = PngChunk(type, data);
    return MakePng(f);
  };
  std::vector<HostileFile> files;
  // 20 bytes are the signature, IHDR's length and type, and its width; the height is already gone.
  files.push_back({"PngTruncatedInItsHeader", true, [=] { return cut(MakePng({}), 20); }, ""});
  files.push_back({"PngTruncatedInItsData", true,
                   [=] {
                     const Bytes png = MakePng({});
                     // Keeps the chunk's header and half of its data, so the stated length runs
                     // past the end of the file.
                     return cut(png, idatOf(png) + 8 + idatLength(png, idatOf(png)) / 2);
                   },
                   ""});
  files.push_back({"PngWithABadHeaderCrc", true,
                   [=] {
                     const Bytes png = MakePng({});
                     // IHDR has 13 bytes of data after its 8 of length and type, so this is the
                     // first byte of its CRC.
                     return flipped(png, ChunkAt(png, "IHDR") + 8 + 13);
                   },
                   ""});
  files.push_back({"PngWithABadDataCrc", true,
                   [=] {
                     const Bytes png = MakePng({});
                     return flipped(png, idatOf(png) + 8 + idatLength(png, idatOf(png)));
                   },
                   ""});
  // The image data's chunk whole, but only the first half of its zlib stream in it.
  files.push_back(
      {"PngImageDataCut", true,
       [=] {
         const Bytes png = MakePng({});
         const std::size_t idat = idatOf(png);
         const auto begin = png.begin() + static_cast<long>(idat) + 8;
         // Everything before IDAT is kept. PngChunk then gives the shortened data a matching
         // length and CRC, so the zlib stream is the one thing left incomplete.
         Bytes file = cut(png, idat);
         for (const Bytes& chunk :
              {PngChunk("IDAT", Bytes(begin, begin + static_cast<long>(idatLength(png, idat) / 2))),
               PngChunk("IEND", {})})
           file.insert(file.end(), chunk.begin(), chunk.end());
         return file;
       },
       ""});
  // An IHDR claiming 2^31 - 1 x 2^31 - 1 over a 1 x 1 picture's data, interlaced or not.
  for (const bool interlaced : {false, true}) {
    files.push_back({interlaced ? "PngInterlacedClaimingTheLargestSizeOverOnePixel"
                                : "PngClaimingTheLargestSizeOverOnePixel",
                     true,
                     [interlaced] {
                       PngFixture f;
                       f.width = f.height = 1;
                       f.interlaced = interlaced;
                       Bytes file = MakePng(f);
                       const std::size_t ihdr = ChunkAt(file, "IHDR");
                       Bytes header(file.begin() + static_cast<long>(ihdr) + 8,
                                    file.begin() + static_cast<long>(ihdr) + 21);
                       // Writes 7F FF FF FF over width and height, leaving depth, colour type and
                       // interlacing as they were.
                       for (std::size_t i = 0; i < 8; ++i) header[i] = i % 4 == 0 ? 0x7F : 0xFF;
                       // The CRC is computed anew so that the file is judged by its size claim and
                       // not by a bad checksum. The chunk keeps its length and can be copied over
                       // the old one.
                       const Bytes chunk = PngChunk("IHDR", header);
                       std::copy(chunk.begin(), chunk.end(), file.begin() + static_cast<long>(ihdr));
                       return file;
                     },
                     "the file is too small for the picture size it claims"});
  }
  // 1000 x 1000 RGBA of 16 bits a channel inflates to 8,001,000 bytes, which need 7754 of deflate; 5000 would
  // do for 8 bits a channel.
  files.push_back({"Png16BitClaimingTwiceWhatItsDataHolds", true,
                   [] {
                     Bytes ihdr;
                     for (int i = 0; i < 2; ++i) Append32(ihdr, 1000);
                     // Depth 16, RGBA. A row is 8 bytes a pixel plus the filter byte, 8001 in all.
                     // At 8 bits a channel the total would be 4,001,000 bytes, about 3,877 at
                     // deflate's limit of 1032 to 1, which is why 5000 would pass there.
                     ihdr.insert(ihdr.end(), {16, 6, 0, 0, 0});
                     Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
                     for (const Bytes& chunk :
                          {PngChunk("IHDR", ihdr), PngChunk("IDAT", Bytes(5000)), PngChunk("IEND", {})})
                       file.insert(file.end(), chunk.begin(), chunk.end());
                     return file;
                   },
                   "the file is too small for the picture size it claims"});
  files.push_back({"PngZlibBombInText", true,
                   [=] { return withChunk("zTXt", KeywordAndCompressed("Comment", ZlibBomb('a', 1024))); },
                   ""});
  files.push_back({"PngHugeTextChunk", true,
                   [=] {
                     Bytes text = Text("Comment");
                     // The NUL that separates a tEXt keyword from its text; the 20 MiB that follow
                     // are stored uncompressed.
                     text.push_back(0);
                     text.resize(text.size() + (std::size_t{20} << 20), 'a');
                     return withChunk("tEXt", text);
                   },
                   ""});
  files.push_back({"PngFiveThousandTextChunks", true,
                   [] {
                     PngFixture f;
                     // 9 bytes of data, so 21 for each chunk and 105,000 for the five thousand:
                     // the load is in their number, not their size.
                     const Bytes chunk = PngChunk("tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'});
                     for (int i = 0; i < 5000; ++i)
                       f.chunksBeforeData.insert(f.chunksBeforeData.end(), chunk.begin(), chunk.end());
                     return MakePng(f);
                   },
                   ""});
  files.push_back({"WebpTruncated", false,
                   [=] {
                     const Bytes lossy = MakeWebp({});
                     // The RIFF header survives and still states the full length.
                     return cut(lossy, lossy.size() * 6 / 10);
                   },
                   ""});
  files.push_back({"WebpWhoseRiffSizeLies", false,
                   [] {
                     Bytes file = MakeWebp({});
                     // A true field would be the file's size less 8. It is written at offset 4,
                     // low byte first, and promises bytes that do not exist.
                     const uint32_t lie = static_cast<uint32_t>(file.size()) + 4000;
                     for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<uint8_t>(lie >> (8 * i));
                     return file;
                   },
                   ""});
  // A simple lossless file: the VP8L chunk's data starts at 20 with its signature and 4 bytes of size and
  // version; the transforms follow. Bits, least significant first: a transform (1) of type 2 (subtract
  // green), then another (1) of the same type, which a stream may not hold twice.
  files.push_back({"WebpLosslessWithABadTransform", false,
                   [] {
                     WebpFixture f;
                     f.lossless = true;
                     Bytes file = MakeWebp(f);
                     // Offset 25 is 12 bytes of RIFF header, 8 of chunk header, the signature and
                     // the 4 bytes after it.
                     file[25] = 0x2D;
                     return file;
                   },
                   ""});
  // A VP8X container claiming a canvas of 16384 x 16384 over the 37 x 23 picture.
  files.push_back({"WebpCanvasClaimingTheLargestSize", false,
                   [] {
                     WebpFixture f;
                     // Set for its side effect: the EXIF chunk makes WithChunks rebuild the file
                     // with a VP8X header, which holds the canvas fields overwritten below.
                     f.orientation = 1;
                     Bytes file = MakeWebp(f);
                     for (int i = 0; i < 3; ++i) file[12 + 8 + 4 + i] = file[12 + 8 + 7 + i] = 0xFF;
                     return file;
                   },
                   ""});
  // Four frames of 320 x 200 (29 KB) on a canvas of 16383 x 16383 or 8192 x 8192, which libwebp's animation
  // decoder would allocate three times over and fill before the first frame shows.
  for (const int side : {16383, 8192}) {
    files.push_back(
        {"WebpFourFramesOnACanvasOf" + std::to_string(side), false,
         [side] {
           WebpAnimation a;
           a.canvasWidth = a.canvasHeight = side;
           // The rectangles do not overlap, so they cover 256,000 pixels, about 1/262 of the
           // smaller canvas.
           a.frames = {{0, 0, 320, 200}, {320, 0, 320, 200}, {0, 200, 320, 200}, {640, 400, 320, 200}};
           return MakeWebpAnimation(a);
         },
         "the animation's canvas is far larger than its frames"});
  }
  // A first frame whose bitstream claims 16383 x 16383 over no data: no buffer of its size may be made
  // before libwebp has found that out.
  for (const bool lossless : {false, true}) {
    files.push_back(
        {std::string("WebpFirstFrameClaimingTheLargestSizeOverNoData") + (lossless ? "Lossless" : "Lossy"),
         false,
         [lossless] {
           // The box agrees with the bitstream's claim, so the missing data is the contradiction
           // here, not a size mismatch.
           return HandMadeAnimation(16383, 16383,
                                    {{0, 0, 16383, 16383, BitstreamHeaderOnly(16383, 16383, lossless)}});
         },
         "the animation's first frame cannot be decoded"});
  }
  // A lossy first frame of 16383 x 16383 whose first partition (2000 bytes of zeros, which libwebp's header
  // reading accepts) is far too short for a mode of each of its million blocks.
  files.push_back({"WebpFirstFrameClaimingTheLargestSizeOverAShortPartition", false,
                   [] {
                     Bytes chunk = BitstreamHeaderOnly(16383, 16383, false);
                     // The size of the first partition starts at bit 5 of the frame tag: 0x10 +
                     // 64000 = 0xFA10, written as 10 FA 00 after the chunk's 8-byte header.
                     const uint32_t tag = 0x10 | 2000u << 5;
                     for (int i = 0; i < 3; ++i) chunk[8 + i] = static_cast<uint8_t>(tag >> (8 * i));
                     // 2000 of these zeros fill the first partition; the other 100 stand after it.
                     chunk.insert(chunk.end(), 2100, 0);
                     // The size RiffChunk wrote covered just the 10 header bytes. It becomes 2110,
                     // which is even and needs no padding.
                     const uint32_t size = static_cast<uint32_t>(chunk.size() - 8);
                     for (int i = 0; i < 4; ++i) chunk[4 + i] = static_cast<uint8_t>(size >> (8 * i));
                     return HandMadeAnimation(16383, 16383, {{0, 0, 16383, 16383, chunk}});
                   },
                   "the animation's first frame cannot be decoded"});
  // A 1 x 1 first frame beside a frame claiming 16383 x 16383 over no data: only frames whose data can hold
  // their pictures cover the canvas.
  for (const int side : {30000, 65535}) {
    files.push_back({"WebpCanvasOf" + std::to_string(side) + "CoveredByAFrameOfNoData", false,
                     [side] {
                       // VP8X's 24-bit fields can hold these sides, though a single VP8 picture
                       // stops at 16383. The large frame's box and header agree, so its area
                       // counts unless its data is measured.
                       return HandMadeAnimation(
                           side, side,
                           {{0, 0, 1, 1, PlainBitstream(1, 1, true)},
                            {0, 0, 16383, 16383, BitstreamHeaderOnly(16383, 16383, false)}});
                     },
                     "the animation's canvas is far larger than its frames"});
  }
  // Sixteen frames of 256 x 256 on one another cover 1/1024 of the canvas, not the 1/64 their sum says.
  files.push_back({"WebpCanvasCoveredByFramesOnOneAnother", false,
                   [] {
                     // Encoded once and copied into all sixteen frames, which share the same top
                     // left corner.
                     std::vector<HandMadeFrame> frames(16, {0, 0, 256, 256, PlainBitstream(256, 256, true)});
                     return HandMadeAnimation(8192, 8192, frames);
                   },
                   "the animation's canvas is far larger than its frames"});
  // A frame whose box says 1 x 1 and whose bitstream says 16383 x 16383.
  files.push_back({"WebpFrameLargerThanItsBox", false,
                   [] {
                     // The first frame is sound, so the contradiction is found only by looking at
                     // the later frame too.
                     return HandMadeAnimation(16383, 16383,
                                              {{0, 0, 1, 1, PlainBitstream(1, 1, true)},
                                               {0, 0, 1, 1, BitstreamHeaderOnly(16383, 16383, true)}});
                   },
                   "an animation frame's picture is not the size of its box"});
  return files;
}

// Ordinary PNGs apart from an outsized iCCP chunk. The three differ in where the size lies: in the
// inflated profile by a huge factor, in the compressed chunk itself, or in a profile of a few
// megabytes from a tiny chunk.
std::vector<HostileFile> PngProfilesPastTheLimits() {
  const auto withProfile = [](const std::string& keyword, const Bytes& compressed) {
    PngFixture f;
    // Goes in as a ready chunk rather than through f.iccProfile, which would deflate the bytes
    // again and fix the keyword.
    f.chunksBeforeData = PngChunk("iCCP", KeywordAndCompressed(keyword, compressed));
    return MakePng(f);
  };
  return {
      {"ZlibBomb", true, [=] { return withProfile("bomb", ZlibBomb(0, 1024)); }, ""},
      {"ChunkOfSixMegabytes", true,
       [=] {
         // 6 MB of noise, which deflate cannot shrink.
         Bytes profile(std::size_t{6} << 20);
         // The fixed seed gives the same noise on each run. The state wraps at 32 bits and its top
         // byte is used, because the low bits of such a generator repeat after short periods; the
         // first byte is 60.
         uint32_t state = 1;
         for (uint8_t& b : profile) b = static_cast<uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
         return withProfile("huge", Deflated(profile));
       },
       ""},
      {"FiveMegabytesOnceInflated", true,
       [=] { return withProfile("zeros", Deflated(Bytes(std::size_t{5} << 20))); }, ""},
  };
}

}  // namespace fenmora::test_support
