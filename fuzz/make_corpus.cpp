// Writes the fuzzer's seed corpus: one small file for each kind of good, damaged and hostile input the
// tests know. Run it as `fenmora_make_corpus fuzz/corpus` when the kinds change; the files are committed.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/bad_jpegs.h"
#include "tests/support/exif_blocks.h"
#include "tests/support/icc_profiles.h"
#include "tests/support/jpeg_fixtures.h"

namespace {

using fenmora::test_support::Bytes;
using fenmora::test_support::FixtureColours;
using fenmora::test_support::JpegFixture;
using fenmora::test_support::MakeJpeg;
namespace bad = fenmora::test_support;

// Sets the size alone and leaves every other field at the fixture's default, so a seed differs
// from the plain 32 x 24 file only in what its caller changes.
JpegFixture Small(int width = 32, int height = 24) {
  JpegFixture f;
  f.width = width;
  f.height = height;
  return f;
}

// Runs `change` on a fixture whose size is already set, then encodes it. The callback can
// therefore override any field, and it has finished by the time this returns, so a lambda that
// captures locals by reference is fine here.
Bytes Make(const std::function<void(JpegFixture&)>& change, int width = 32, int height = 24) {
  JpegFixture f = Small(width, height);
  change(f);
  return MakeJpeg(f);
}

// Builds the good files first and derives damaged ones from their bytes. Each name becomes a file
// name in main, so a new entry needs a name that is unique and valid in a path.
std::vector<std::pair<std::string, Bytes>> Corpus() {
  // The common base of many entries below: a change to the fixture's defaults changes all the
  // seeds derived from it too.
  const Bytes baseline = MakeJpeg(Small());
  const Bytes progressive = Make([](JpegFixture& f) { f.progressive = true; });
  const Bytes restarts = Make([](JpegFixture& f) { f.restartRows = 1; });
  std::vector<std::pair<std::string, Bytes>> corpus = {
      {"empty", {}},
      {"text", {'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G'}},
      {"png", bad::PngBytes()},
      {"baseline-420", baseline},
      {"gray", Make([](JpegFixture& f) { f.colours = FixtureColours::Gray; })},
      {"progressive", progressive},
      {"progressive-gray",
       Make([](JpegFixture& f) { f.progressive = true, f.colours = FixtureColours::Gray; })},
      {"arithmetic", Make([](JpegFixture& f) { f.arithmetic = true; })},
      {"arithmetic-progressive", Make([](JpegFixture& f) { f.arithmetic = true, f.progressive = true; })},
      {"restart-markers", restarts},
      {"restart-markers-out-of-order", bad::WithRestartMarkersOutOfOrder(restarts)},
      {"cmyk-adobe", Make([](JpegFixture& f) { f.colours = FixtureColours::Cmyk; })},
      {"cmyk-plain", Make([](JpegFixture& f) { f.colours = FixtureColours::Cmyk, f.adobeMarker = false; })},
      {"ycck-adobe", Make([](JpegFixture& f) { f.colours = FixtureColours::Ycck; })},
      {"ycck-plain", Make([](JpegFixture& f) { f.colours = FixtureColours::Ycck, f.adobeMarker = false; })},
      {"12-bit", bad::WithPrecision(baseline, 12)},
      {"lossless", bad::WithFrameMarker(baseline, 0xC3)},
      {"huge-dimensions", bad::WithFrameSize(baseline, 65500, 65500)},
      // Over 2 megapixels, where the decoder splits the image between two decoders; the data runs out early.
      {"large-claimed", bad::WithFrameSize(baseline, 1440, 1440)},
      // A few hundred bytes claiming 1.35 gigapixels.
      {"claiming-gigapixels", bad::ClaimingGigapixels(progressive)},
      {"zero-width", bad::WithFrameSize(baseline, 0, 24)},
      {"fractional-sampling", bad::WithSampling(bad::WithSampling(baseline, 0, 3, 1), 1, 2, 1)},
      {"bogus-huffman-table", bad::WithBogusHuffmanTable(baseline)},
      {"damaged-scan-data", bad::WithDamagedScanData(baseline, 1)},
      {"truncated", bad::CutInFirstScan(baseline, 0.5)},
      {"truncated-progressive", bad::CutInFirstScan(progressive, 0.7)},
      {"many-scans", bad::ManyScanProgressive(8, 8)},
      {"repeated-scans",
       bad::WithLastScanRepeated(
           Make([](JpegFixture& f) { f.progressive = true, f.colours = FixtureColours::Gray; }, 8, 8), 520)},
      {"warning-bomb", bad::WithEmptyRestartIntervals(Make(
                                                          [](JpegFixture& f) {
                                                            f.colours = FixtureColours::Gray;
                                                            // Restarts are switched on in the fixture itself, so
                                                            // the file handed to WithEmptyRestartIntervals
                                                            // already uses them.
                                                            f.restartRows = 1;
                                                          },
                                                          256, 256),
                                                      1030)},
  };
  // Photos stored on their side or mirrored, and Exif blocks that lie about their own layout.
  using fenmora::test_support::MakeTiff;
  using fenmora::test_support::OrientationTiff;
  using fenmora::test_support::WithApp1;
  // Taller than wide with nothing else changed. Orientation 6 is a quarter turn, so the stored 24
  // x 40 is shown as 40 x 24.
  const Bytes tall = Make([](JpegFixture&) {}, 24, 40);
  corpus.emplace_back("exif-orientation-6", WithApp1(tall, OrientationTiff(6)));
  // Orientation 3 is a half turn: the picture stays 32 x 24, unlike the quarter turns of 5, 6 and
  // 7, which swap the sides.
  corpus.emplace_back("exif-orientation-3-big-endian", WithApp1(baseline, OrientationTiff(3, true)));
  corpus.emplace_back(
      "exif-orientation-7-cmyk",
      WithApp1(Make([](JpegFixture& f) { f.colours = FixtureColours::Cmyk; }), OrientationTiff(7)));
  corpus.emplace_back(
      "exif-orientation-5-gray-progressive",
      WithApp1(Make([](JpegFixture& f) { f.colours = FixtureColours::Gray, f.progressive = true; }),
               OrientationTiff(5)));
  corpus.emplace_back("exif-count-overrun",
                      WithApp1(baseline, MakeTiff({.entries = {{.value = 8}}, .countDelta = 300})));
  // The block has a single entry, so an offset of 9000 points far beyond its data.
  corpus.emplace_back("exif-ifd-past-end",
                      WithApp1(baseline, MakeTiff({.entries = {{.value = 6}}, .ifdOffset = 9000})));

  // Colour profiles, good and bad: each one reaches the transform's set-up.
  using fenmora::test_support::WithIccChunkNumber;
  using fenmora::test_support::WithIccChunkRepeated;
  const Bytes p3 = fenmora::test_support::P3LikeProfile();
  // Embeds a profile in an otherwise plain small file. The colours are set explicitly, RGB unless
  // the caller says otherwise, because a profile only fits pixels with its own number of channels.
  const auto tagged = [](const Bytes& profile, FixtureColours colours = FixtureColours::Rgb) {
    return Make([&](JpegFixture& f) { f.colours = colours, f.iccProfile = profile; });
  };
  corpus.emplace_back("icc-p3", tagged(p3));
  // Keeps the first half of the profile, rounded down, so the size its header declares is larger
  // than the data that follows.
  corpus.emplace_back("icc-truncated",
                      tagged(Bytes(p3.begin(), p3.begin() + static_cast<long>(p3.size() / 2))));
  corpus.emplace_back("icc-chunk-number-out-of-range", WithIccChunkNumber(tagged(p3), 0, 2));
  corpus.emplace_back("icc-duplicate-chunk", WithIccChunkRepeated(tagged(p3), 0));
  // 0xFFFFFFF0 is 16 short of 2^32, so adding 16 or more to it in 32-bit arithmetic wraps round to
  // a small number.
  corpus.emplace_back("icc-huge-declared-size",
                      tagged(fenmora::test_support::WithDeclaredSize(p3, 0xFFFFFFF0u)));
  corpus.emplace_back("icc-gray-profile-on-colour", tagged(fenmora::test_support::GrayProfile()));
  // This profile is read from the machine, not built in code, so making the corpus needs
  // Ghostscript's ICC files at this path.
  corpus.emplace_back("icc-cmyk-adobe",
                      tagged(fenmora::test_support::ReadBytes("/usr/share/color/icc/ghostscript/ps_cmyk.icc"),
                             FixtureColours::Cmyk));

  // Pairs of horizontal and vertical factors, within JPEG's range of 1 to 4. With two other
  // components at 1x1, 4x2 gives 8 + 1 + 1 = 10 blocks per MCU, the most an interleaved scan may
  // hold.
  const std::pair<int, int> samplings[] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}, {4, 1}, {1, 4}, {4, 2}, {3, 1}};
  for (const auto& sampling : samplings) {
    // Plain variables rather than structured bindings, which a lambda cannot capture before C++20.
    const int h = sampling.first, v = sampling.second;
    corpus.emplace_back("sampling-" + std::to_string(h) + "x" + std::to_string(v),
                        Make([h, v](JpegFixture& f) { f.hSampling = h, f.vSampling = v; }));
  }
  return corpus;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  // Makes missing parent folders too and accepts a folder that exists. Files already there are not
  // removed, so a renamed seed leaves its old file behind.
  std::filesystem::create_directories(folder);
  // Every seed gets the .jpg ending whatever its content, so the PNG one becomes png.jpg.
  for (const auto& [name, bytes] : Corpus())
    fenmora::test_support::WriteBytes((folder / (name + ".jpg")).string(), bytes);
  return 0;
}
