// Makes the benchmark's PNG and WebP photos from the real photograph in tests/data, point-sampled to their
// sizes: a 20 MP PNG (5984 x 3366, the Sub filter, zlib level 6 as encoders default to), a 12 MP lossy WebP
// (4619 x 2598, quality 90), and a 20000 x 20000 PNG of bands of the photograph's rows that deflate shrinks
// well (each row repeats its first 97 pixels), written a row at a time.
//
//   make_png_webp_photos JPEG OUTPUT_FOLDER
#include <zlib.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/jpeg_fixtures.h"
#include "tests/support/png_webp_fixtures.h"
#include "workspace/pixels/stretch.h"
#include "workspace/workspace.h"

namespace {

using fenmora::test_support::Bytes;

Bytes Sampled(const fenmora::Raster& photo, int width, int height) {
  fenmora::Raster sampled(width, height);
  fenmora::StretchDraw(sampled, {0, 0, width, height}, photo, fenmora::StretchMode::PointSample);
  Bytes rgb;
  rgb.reserve(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    rgb.insert(rgb.end(), sampled.ScanLine(y), sampled.ScanLine(y) + sampled.BytesPerLine());
  return rgb;
}

void WriteChunk(std::ofstream& out, const char type[4], const Bytes& data) {
  out.write(reinterpret_cast<const char*>(fenmora::test_support::PngChunk(type, data).data()),
            static_cast<std::streamsize>(data.size() + 12));
}

// The giant: written as it is compressed, never held whole.
void WriteGiant(const fenmora::Raster& photo, const std::string& name) {
  constexpr uint32_t kSide = 20000, kRepeat = 97;
  std::ofstream out(name, std::ios::binary);
  const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.write(reinterpret_cast<const char*>(signature), 8);
  Bytes ihdr = {0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20, 8, 2, 0, 0, 0};
  WriteChunk(out, "IHDR", ihdr);
  z_stream z{};
  deflateInit(&z, 1);
  Bytes row(1 + 3 * kSide), compressed(1 << 20);
  for (uint32_t y = 0; y < kSide; ++y) {
    const uint8_t* source = photo.ScanLine(static_cast<int32_t>(y % static_cast<uint32_t>(photo.Height())));
    row[0] = 0;
    for (uint32_t x = 0; x < kSide; ++x)
      for (int c = 0; c < 3; ++c) row[1 + 3 * x + c] = source[3 * (x % kRepeat) + c];
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(row.size());
    const int flush = y + 1 == kSide ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = compressed.data();
      z.avail_out = static_cast<uInt>(compressed.size());
      deflate(&z, flush);
      const std::size_t made = compressed.size() - z.avail_out;
      if (made)
        WriteChunk(out, "IDAT", Bytes(compressed.begin(), compressed.begin() + static_cast<long>(made)));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  WriteChunk(out, "IEND", {});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s JPEG OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  try {
    fenmora::Workspace workspace;
    workspace.LoadPicture(argv[1]);
    const fenmora::Raster& photo = workspace.ViewBitmap();
    const std::string folder = argv[2];
    fenmora::test_support::WriteBytes(
        folder + "/photo-20MP.png",
        fenmora::test_support::EncodePngRgb(5984, 3366, Sampled(photo, 5984, 3366), 6));
    fenmora::test_support::WriteBytes(
        folder + "/photo-12MP.webp",
        fenmora::test_support::EncodeWebpRgb(4619, 2598, Sampled(photo, 4619, 2598), 90));
    WriteGiant(photo, folder + "/giant-20000x20000.png");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_png_webp_photos: %s\n", e.what());
    return 1;
  }
  return 0;
}
