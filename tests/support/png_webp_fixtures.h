#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// PNG and WebP files for the tests, the fuzzer's seeds and the benchmark, and the reference they are held
// to. PNG files are written here chunk by chunk (zlib for the image data), so that every colour type, depth,
// interlace and hostile variation can be made; WebP files with libwebp's own encoder and muxer. The
// references are the libraries' own decodes (libspng to 8-bit RGBA with transparency applied, libwebp to
// RGBA), laid over white by the documented formula and turned upright here, never by the code under test.
namespace fenmora::test_support {

using Bytes = std::vector<uint8_t>;

struct PngFixture {
  uint32_t width = 19;
  uint32_t height = 13;
  uint8_t colourType = 2;  // 0 gray, 2 RGB, 3 palette, 4 gray + alpha, 6 RGBA
  uint8_t bitDepth = 8;    // 1, 2, 4, 8 or 16, as the colour type allows
  bool interlaced = false;
  bool trns = false;       // a tRNS chunk: each palette entry's alpha, or a gray or RGB key colour
  Bytes iccProfile;        // an iCCP chunk when not empty
  int orientation = 0;     // an eXIf chunk with this Orientation tag when not 0
  Bytes chunksBeforeData;  // written as they are, before the image data
  Bytes chunksAfterData;   // written as they are, after the image data
};

// One chunk as a file holds it: length, type, data, CRC.
Bytes PngChunk(const char type[4], const Bytes& data);
// The zlib stream of `bytes` at the best compression.
Bytes Deflated(const Bytes& bytes);
// The zlib stream of `mebibytes` MiB of `byte`, made without ever holding them: about 1 KB a MiB.
Bytes ZlibBomb(uint8_t byte, std::size_t mebibytes);

// The PNG file of a fixture: smooth patterns with distinct rows, columns and, for palettes, entries.
Bytes MakePng(const PngFixture& fixture);

// A PNG file of packed 8-bit RGB rows, not interlaced, compressed at zlib's `level`.
Bytes EncodePngRgb(uint32_t width, uint32_t height, const Bytes& rgb, int level);

// The file with its first chunk of `type` changed: its length field set to `length` (the rest stays), or its
// CRC's first byte flipped. `kNoChunk` when there is none.
inline constexpr std::size_t kNoChunk = static_cast<std::size_t>(-1);
std::size_t ChunkAt(const Bytes& png, const char type[4]);

struct WebpFixture {
  int width = 37;
  int height = 23;
  bool lossless = false;
  bool alpha = false;       // a partly transparent picture
  Bytes iccProfile;         // an ICCP chunk when not empty
  int orientation = 0;      // an EXIF chunk with this Orientation tag when not 0
  bool exifHeader = false;  // the EXIF chunk starts with "Exif\0\0", as a JPEG's APP1 segment does
  bool animated = false;    // two frames, the second unlike the first
  int quality = 90;
};

// The WebP file of a fixture, made by libwebp's encoder (and its muxer for chunks and animations).
Bytes MakeWebp(const WebpFixture& fixture);

// An animation laid out frame by frame on a canvas of its own size: each frame is the fixture's picture at
// the frame's size (the second and later unlike the first), placed at an even offset, kept (no disposal)
// and blended over what is below.
struct WebpFrameRect {
  int left = 0;
  int top = 0;
  int width = 37;
  int height = 23;
};
struct WebpAnimation {
  int canvasWidth = 100;
  int canvasHeight = 80;
  std::vector<WebpFrameRect> frames = {{}};
  bool lossless = false;
  bool alpha = false;
};
Bytes MakeWebpAnimation(const WebpAnimation& animation);

// An animation written chunk by chunk, so that a frame's box and its bitstream may disagree and a bitstream
// may claim any size over any data: a VP8X chunk with the canvas, an ANIM chunk, then one ANMF chunk a frame.
struct HandMadeFrame {
  int left = 0;  // even
  int top = 0;   // even
  int boxWidth = 1;
  int boxHeight = 1;
  Bytes bitstream;  // the frame's VP8 or VP8L chunk, written as it is
};
Bytes HandMadeAnimation(int canvasWidth, int canvasHeight, const std::vector<HandMadeFrame>& frames);
// A VP8 or VP8L chunk of a lossless or lossy encode of a width x height picture of one colour.
Bytes PlainBitstream(int width, int height, bool lossless);
// A VP8 or VP8L chunk whose header claims width x height and that holds nothing more.
Bytes BitstreamHeaderOnly(int width, int height, bool lossless);

// A lossy WebP file of packed 8-bit RGB rows.
Bytes EncodeWebpRgb(int width, int height, const Bytes& rgb, int quality);

// Packed 8-bit RGB rows, upright.
struct RgbImage {
  int width = 0;
  int height = 0;
  Bytes pixels;
};

// libspng's own decode of the file to 8-bit RGBA with its transparency applied, laid over white and turned by
// `orientation` (1 to 8). Throws std::runtime_error with libspng's message.
RgbImage LibspngReference(const Bytes& png, int orientation);
// libwebp's own decode (an animation's first frame by its animation decoder), laid over white and turned.
RgbImage LibwebpReference(const Bytes& webp, int orientation);

// Damaged and hostile files that must each be refused at once with one line: truncated, bad CRCs, image data
// cut short, an IHDR claiming 2^31 - 1 x 2^31 - 1 over 1 x 1 data, zlib bombs in text and profile chunks,
// chunks past the limits; a WebP whose RIFF size lies, a canvas claiming the largest size over a small
// picture, a lossless picture with a bad transform. Shared by the tests and the benchmark that times them.
struct HostileFile {
  std::string name;
  bool png = true;  // else WebP
  std::function<Bytes()> make;
  std::string reason;  // the reason the message must give, or "" for whatever the library says
};
std::vector<HostileFile> HostilePngAndWebpFiles();

// PNG files of the fixture's plain picture whose colour profile (iCCP) is past the decoder's limits: a zlib
// bomb, a chunk over 4 MB, a profile that inflates past what is kept. Each must read as if it had none.
std::vector<HostileFile> PngProfilesPastTheLimits();

}  // namespace fenmora::test_support
