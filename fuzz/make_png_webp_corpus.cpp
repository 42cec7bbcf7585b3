// Writes the PNG and WebP fuzzers' seed corpora: small good files of each kind the tests decode, and the
// tests' hostile files that are small enough to fuzz, each without the first bytes its fuzzer puts back (a
// PNG's signature and IHDR length and type, 16 bytes; a WebP's RIFF header, 12). Run it as
// `fenmora_make_png_webp_corpus fuzz/corpus-png fuzz/corpus-webp` when the kinds change; the files are
// committed.
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/jpeg_fixtures.h"
#include "tests/support/png_webp_fixtures.h"

namespace {

namespace t = fenmora::test_support;
using t::Bytes;

constexpr std::size_t kLargest = 32768;  // scripts/fuzz.sh's -max_len

t::PngFixture Png(uint8_t colourType, uint8_t depth, bool interlaced = false, bool trns = false,
                  int orientation = 0) {
  t::PngFixture f;
  f.width = 11;
  f.height = 7;
  f.colourType = colourType;
  f.bitDepth = depth;
  f.interlaced = interlaced;
  f.trns = trns;
  f.orientation = orientation;
  return f;
}

t::WebpFixture Webp(bool lossless, bool alpha, bool animated = false, int orientation = 0) {
  t::WebpFixture f;
  f.width = 13;
  f.height = 9;
  f.lossless = lossless;
  f.alpha = alpha;
  f.animated = animated;
  f.orientation = orientation;
  return f;
}

void Write(const std::string& folder, const std::string& name, const Bytes& file, std::size_t skip) {
  if (file.size() <= skip || file.size() - skip > kLargest) return;
  t::WriteBytes(folder + "/" + name, Bytes(file.begin() + static_cast<long>(skip), file.end()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PNG_FOLDER WEBP_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string png = argv[1], webp = argv[2];
  std::filesystem::create_directories(png);
  std::filesystem::create_directories(webp);
  const std::vector<std::pair<std::string, t::PngFixture>> pngs = {
      {"gray1", Png(0, 1)},
      {"gray16", Png(0, 16)},
      {"rgb8", Png(2, 8)},
      {"rgb16", Png(2, 16)},
      {"palette4", Png(3, 4)},
      {"palette8-trns", Png(3, 8, false, true)},
      {"gray-alpha8", Png(4, 8)},
      {"rgba16", Png(6, 16)},
      {"gray8-trns", Png(0, 8, false, true)},
      {"rgb8-interlaced", Png(2, 8, true)},
      {"rgba8-interlaced", Png(6, 8, true)},
      {"palette2-interlaced-trns", Png(3, 2, true, true)},
      {"rgb8-exif-6", Png(2, 8, false, false, 6)},
  };
  for (const auto& [name, fixture] : pngs) Write(png, name + ".png", t::MakePng(fixture), 16);
  const std::vector<std::pair<std::string, t::WebpFixture>> webps = {
      {"lossy", Webp(false, false)},         {"lossless", Webp(true, false)},
      {"lossy-alpha", Webp(false, true)},    {"lossless-alpha", Webp(true, true)},
      {"animated", Webp(false, true, true)}, {"exif-6", Webp(false, false, false, 6)},
  };
  for (const auto& [name, fixture] : webps) Write(webp, name + ".webp", t::MakeWebp(fixture), 12);
  for (const t::HostileFile& file : t::HostilePngAndWebpFiles()) {
    // The bombs and huge chunks are larger than the fuzzer takes; the rest become seeds.
    if (file.name.find("Bomb") != std::string::npos || file.name.find("Huge") != std::string::npos) continue;
    Write(file.png ? png : webp, file.name, file.make(), file.png ? 16 : 12);
  }
  return 0;
}
