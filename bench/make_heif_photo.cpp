// Makes the benchmark's HEIC photo from the real photograph in tests/data: 4032 x 3024 (12 MP, an iPhone's
// size), point-sampled from it, stored as iPhones store their photos: a grid of 512 x 512 HEVC tiles.
//
//   make_heif_photo JPEG OUTPUT
#include <cstdio>
#include <exception>

#include "tests/support/heif_fixtures.h"
#include "tests/support/jpeg_fixtures.h"
#include "workspace/pixels/stretch.h"
#include "workspace/workspace.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s JPEG OUTPUT\n", argv[0]);
    return 2;
  }
  try {
    constexpr int kWidth = 4032, kHeight = 3024;
    fenmora::Workspace workspace;
    workspace.LoadPicture(argv[1]);
    fenmora::Raster photo(kWidth, kHeight);
    fenmora::StretchDraw(photo, {0, 0, kWidth, kHeight}, workspace.ViewBitmap(),
                         fenmora::StretchMode::PointSample);
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
      rgb.insert(rgb.end(), photo.ScanLine(y), photo.ScanLine(y) + photo.BytesPerLine());
    fenmora::test_support::WriteBytes(argv[2],
                                      fenmora::test_support::MakeHeifGrid(kWidth, kHeight, rgb, 512, 85));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_heif_photo: %s\n", e.what());
    return 1;
  }
  return 0;
}
