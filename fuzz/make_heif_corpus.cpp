// Writes the HEIF fuzzer's seed corpus: small good HEIF files of each kind the tests decode, and hostile ones
// made from them as the tests make them. Run it as `fenmora_make_heif_corpus fuzz/corpus-heif` when the kinds
// change; the files are committed.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/heif_fixtures.h"
#include "tests/support/jpeg_fixtures.h"

namespace {

namespace t = fenmora::test_support;
using t::Bytes;

Bytes Small(int orientation = 1, int bitDepth = 8, bool alpha = false,
            t::HeifCodec codec = t::HeifCodec::Hevc) {
  t::HeifFixture f;
  f.width = 24;
  f.height = 16;
  f.orientation = orientation;
  f.bitDepth = bitDepth;
  f.alpha = alpha;
  f.codec = codec;
  return t::MakeHeif(f);
}

t::HeifGrid GridOf(int count) {
  t::HeifGrid grid;
  grid.rows = 2;
  grid.columns = 2;
  grid.width = 60;
  grid.height = 50;
  t::HeifFixture f;
  f.width = f.height = 32;
  for (int i = 0; i < count; ++i) grid.tiles.push_back(t::TileOf(t::MakeHeif(f), 32, 32));
  return grid;
}

Bytes Changed(t::HeifGrid grid, void (*change)(t::HeifGrid&)) {
  change(grid);
  return t::AssembleHeifGrid(grid);
}

std::vector<std::pair<std::string, Bytes>> Corpus() {
  const Bytes plain = Small();
  const t::HeifGrid grid = GridOf(4);
  std::vector<std::pair<std::string, Bytes>> corpus = {
      {"plain.heic", plain},
      {"turned-and-mirrored.heic", Small(5)},
      {"10-bit.heic", Small(1, 10)},
      {"alpha.heic", Small(1, 8, true)},
      {"odd-size.avif", Small(1, 8, false, t::HeifCodec::Av1)},
      {"grid.heic", t::AssembleHeifGrid(grid)},
      {"grid-huge-canvas.heic", Changed(grid, [](t::HeifGrid& g) { g.width = g.height = 30000; })},
      {"grid-tile-missing.heic", Changed(grid,
                                         [](t::HeifGrid& g) {
                                           g.references = {1, 2, 3};
                                         })},
      {"grid-referencing-itself.heic", Changed(grid,
                                               [](t::HeifGrid& g) {
                                                 g.references = {1, 2, 3, 5};
                                               })},
      {"grid-tiles-of-another-codec.heic", Changed(grid, [](t::HeifGrid& g) { g.tileType = "av01"; })},
      {"truncated.heic", Bytes(plain.begin(), plain.begin() + static_cast<long>(plain.size() / 2))},
      {"meta-size-0.heic", t::WithBoxSize(plain, t::TopLevelBox(plain, "meta"), 0)},
      {"meta-size-huge.heic", t::WithBoxSize(plain, t::TopLevelBox(plain, "meta"), 0xFFFFFFF0u)},
  };
  // Sizes declared past what the coded data holds, a primary image with no size, and a small picture kept
  // as a larger coded tile cropped by clap, as libheif's own encoder writes small pictures.
  t::HeifImageItem clapPast = t::CodedImageOf(plain);
  clapPast.clapWidth = 213;
  clapPast.clapHeight = 1'073'741'823;
  corpus.emplace_back("clap-side-past-2^30.heic", t::AssembleHeifImages({clapPast}));
  t::HeifImageItem ispePast = t::CodedImageOf(plain);
  ispePast.width = 17;
  ispePast.height = 591'280'483;
  corpus.emplace_back("ispe-side-past-2^30.heic", t::AssembleHeifImages({ispePast}));
  Bytes renamed = plain;
  std::memcpy(&renamed.at(t::AnyBox(renamed, "ispe") + 4), "ispx", 4);
  corpus.emplace_back("ispe-renamed.heic", renamed);
  t::HeifImageItem cropped = t::CodedImageOf(plain);
  cropped.clapWidth = 3;
  cropped.clapHeight = 5;
  corpus.emplace_back("clap-cropped-to-3x5.heic", t::AssembleHeifImages({cropped}));
  return corpus;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  for (const auto& [name, bytes] : Corpus()) t::WriteBytes((folder / name).string(), bytes);
  return 0;
}
