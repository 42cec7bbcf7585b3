// When a grid's tiles may be decoded on threads: only when each tile stays inside its own cell, judged from
// the file's boxes and the tiles' parameter sets before any decode.
#include "workspace/formats/heif/grid_tiles.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/heif_fixtures.h"
#include "workspace/formats/heif/hevc_sizes.h"

namespace fenmora {
namespace {

using test_support::Bytes;

Bytes Gradient(int width, int height) {
  Bytes rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      test_support::HeifFixtureColour(x, y, &rgb[(static_cast<std::size_t>(y) * width + x) * 3]);
  }
  return rgb;
}

test_support::HevcTile Tile(int coded, int declared) {
  return test_support::TileOf(test_support::EncodeHeifRgb(coded, coded, Gradient(coded, coded), 60), declared,
                              declared);
}

Bytes GridOf(std::vector<test_support::HevcTile> tiles, int columns, uint32_t width, uint32_t height) {
  test_support::HeifGrid grid;
  grid.columns = columns;
  grid.rows = static_cast<int>(tiles.size()) / columns;
  grid.width = width;
  grid.height = height;
  grid.tiles = std::move(tiles);
  return test_support::AssembleHeifGrid(grid);
}

// The NAL unit of `type` among those of an hvcC box.
Bytes NalUnitOf(const Bytes& hvcC, int type) {
  std::size_t at = 8 + 22 + 1;
  for (int array = 0; array < hvcC[8 + 22]; ++array) {
    const int units = hvcC[at + 1] << 8 | hvcC[at + 2];
    at += 3;
    for (int unit = 0; unit < units; ++unit) {
      const std::size_t size = std::size_t{hvcC[at]} << 8 | hvcC[at + 1];
      at += 2;
      if (((hvcC[at] >> 1) & 0x3f) == type) return Bytes(hvcC.begin() + at, hvcC.begin() + at + size);
      at += size;
    }
  }
  throw std::runtime_error("no such NAL unit");
}

// Two 64-pixel tiles, the second's data led by the sequence and picture parameter sets of a `side`-pixel
// picture (a new sequence set drops the picture sets that refer to it, so both are sent).
Bytes WithParameterSetsInData(int side) {
  std::vector<test_support::HevcTile> tiles = {Tile(64, 64), Tile(64, 64)};
  const Bytes hvcC = Tile(side, side).hvcC;
  Bytes sets;
  for (const int type : {33, 34}) {
    const Bytes unit = NalUnitOf(hvcC, type);
    sets.insert(sets.end(),
                {0, 0, static_cast<uint8_t>(unit.size() >> 8), static_cast<uint8_t>(unit.size())});
    sets.insert(sets.end(), unit.begin(), unit.end());
  }
  tiles[1].data.insert(tiles[1].data.begin(), sets.begin(), sets.end());
  return GridOf(tiles, 2, 128, 64);
}

struct Case {
  const char* name;
  std::function<Bytes()> make;
  bool apart;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

const Case kCases[] = {
    {"SoundGrid", [] { return test_support::MakeHeifGrid(200, 150, Gradient(200, 150), 64, 60); }, true},
    {"SingleImage", [] { return test_support::EncodeHeifRgb(80, 64, Gradient(80, 64), 60); }, true},
    // libheif's encoder codes a 32-pixel picture as 64 x 64: the tiles come out twice the size they declare.
    {"TilesCodedLargerThanTheirCells",
     [] {
       return GridOf({Tile(32, 32), Tile(32, 32)}, 2, 64, 32);
     },
     false},
    {"TilesOfTwoSizes",
     [] {
       return GridOf({Tile(64, 64), Tile(128, 128)}, 2, 192, 64);
     },
     false},
    {"TilesOfTheirCellsSize",
     [] {
       return GridOf({Tile(64, 64), Tile(64, 64)}, 2, 128, 64);
     },
     true},
    // A tile whose own data carries parameter sets for a 128 x 128 picture, after the 64 x 64 ones; and one
    // whose data repeats its own.
    {"DescriptorInTheMetaBox",
     [] {
       test_support::HeifGrid grid;
       grid.columns = 2;
       grid.width = 128;
       grid.height = 64;
       grid.tiles = {Tile(64, 64), Tile(64, 64)};
       grid.descriptorInIdat = true;
       return test_support::AssembleHeifGrid(grid);
     },
     true},
    {"PaddedPastItsLastBox",
     [] {
       Bytes file = GridOf({Tile(64, 64), Tile(64, 64)}, 2, 128, 64);
       file.resize(file.size() + 5);
       return file;
     },
     true},
    {"LargerParameterSetsInATilesData", [] { return WithParameterSetsInData(128); }, false},
    {"ItsOwnParameterSetsInATilesData", [] { return WithParameterSetsInData(64); }, true},
    {"Av1Tiles",
     [] {
       test_support::HeifFixture f;
       f.codec = test_support::HeifCodec::Av1;
       const auto item = test_support::CodedImageOf(test_support::MakeHeif(f));
       test_support::HeifGrid grid;
       grid.columns = 2;
       grid.width = 2 * item.width;
       grid.height = item.height;
       grid.tiles.assign(
           2, {item.config, item.data, static_cast<int>(item.width), static_cast<int>(item.height)});
       grid.tileType = "av01";
       grid.majorBrand = "avif";
       return test_support::AssembleHeifGrid(grid);
     },
     false},
    {"FileCutShort",
     [] {
       Bytes file = test_support::MakeHeifGrid(200, 150, Gradient(200, 150), 64, 60);
       file.resize(file.size() - 100);
       return file;
     },
     false},
};

class GridTiles : public ::testing::TestWithParam<Case> {};

TEST_P(GridTiles, PasteApartOnlyWhenEachTileFitsItsCell) {
  const Bytes file = GetParam().make();
  EXPECT_EQ(GridTilesPasteApart(file.data(), file.size()), GetParam().apart);
  // Each file the tiles of which may go on threads is one libheif decodes.
  if (GetParam().apart) {
    EXPECT_NO_THROW(test_support::LibheifDecode(file));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, GridTiles, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A 150 x 100 picture is coded as 152 x 104 with a conformance window: libde265 gives 150 x 100.
TEST(HevcPictureSize, IsTheConformanceWindows) {
  const test_support::HevcTile tile = Tile(64, 64);
  const test_support::HevcTile padded =
      test_support::TileOf(test_support::EncodeHeifRgb(150, 100, Gradient(150, 100), 60), 150, 100);
  const auto size = LargestHevcPicture(padded.hvcC.data() + 8, padded.hvcC.size() - 8, padded.data.data(),
                                       padded.data.size());
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 150);
  EXPECT_EQ(size->height, 100);
  // A configuration cut short says nothing of the size.
  EXPECT_FALSE(LargestHevcPicture(tile.hvcC.data() + 8, tile.hvcC.size() - 8 - 40, nullptr, 0));
}

}  // namespace
}  // namespace fenmora
