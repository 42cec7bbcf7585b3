// Makes the benchmark's HEIF files. The HEIC photo, from the real photograph in tests/data: 4032 x 3024 (12
// MP, an iPhone's size), point-sampled from it, stored as iPhones store their photos: a grid of 512 x 512
// HEVC tiles; with --thumbnail WxH, storing a thumbnail of that size too (the photo point-sampled to it, one
// HEVC picture), as iPhones store a 320 x 240 one. The hostile files, each a few hundred bytes to a few KB,
// that the window and the batch must refuse at once: a crop (clap) or a size (ispe) with a side past 2^30, an
// image without its size, and a grid whose canvas is far larger than its header says.
//
//   make_heif_photo [--thumbnail WxH] JPEG OUTPUT
//   make_heif_photo --hostile FOLDER
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "tests/support/heif_fixtures.h"
#include "tests/support/jpeg_fixtures.h"
#include "workspace/pixels/stretch.h"
#include "workspace/workspace.h"

namespace {

namespace t = fenmora::test_support;

t::Bytes Plain(int width, int height) {
  t::HeifFixture f;
  f.width = width;
  f.height = height;
  return t::MakeHeif(f);
}

void WriteHostileFiles(const std::string& folder) {
  t::HeifImageItem clap = t::CodedImageOf(Plain(64, 48));
  clap.clapWidth = 213;
  clap.clapHeight = 1'073'741'823;
  t::WriteBytes(folder + "/clap-side-past-2^30.heic", t::AssembleHeifImages({clap}));
  t::HeifImageItem ispe = t::CodedImageOf(Plain(64, 48));
  ispe.width = 17;
  ispe.height = 591'280'483;
  t::WriteBytes(folder + "/ispe-side-past-2^30.heic", t::AssembleHeifImages({ispe}));
  t::Bytes renamed = Plain(160, 100);
  std::memcpy(&renamed[t::AnyBox(renamed, "ispe") + 4], "ispx", 4);
  t::WriteBytes(folder + "/ispe-renamed.heic", renamed);
  t::HeifGrid grid;
  grid.rows = grid.columns = 2;
  grid.width = 120;
  grid.height = 100;
  grid.descriptorWidth = grid.descriptorHeight = 40000;
  grid.tiles.assign(4, t::TileOf(Plain(64, 64), 64, 64));
  t::WriteBytes(folder + "/grid-canvas-past-its-size.heic", t::AssembleHeifGrid(grid));
}

}  // namespace

int main(int argc, char** argv) {
  int thumbnailWidth = 0, thumbnailHeight = 0;
  if (argc == 5 && std::string(argv[1]) == "--thumbnail") {
    if (std::sscanf(argv[2], "%dx%d", &thumbnailWidth, &thumbnailHeight) != 2 || thumbnailWidth <= 0 ||
        thumbnailHeight <= 0) {
      std::fprintf(stderr, "%s: --thumbnail takes WxH\n", argv[0]);
      return 2;
    }
    argv += 2;
    argc -= 2;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s [--thumbnail WxH] JPEG OUTPUT | %s --hostile FOLDER\n", argv[0], argv[0]);
    return 2;
  }
  try {
    if (std::string(argv[1]) == "--hostile") {
      WriteHostileFiles(argv[2]);
      return 0;
    }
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
    fenmora::test_support::WriteBytes(
        argv[2],
        fenmora::test_support::MakeHeifGrid(kWidth, kHeight, rgb, 512, 85, thumbnailWidth, thumbnailHeight));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_heif_photo: %s\n", e.what());
    return 1;
  }
  return 0;
}
