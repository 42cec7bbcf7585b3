#include "workspace/formats/jpeg/speed_levers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/exif_blocks.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/reference_jpegs.h"
#include "workspace/formats/jpeg/jpeg_decoder.h"

namespace fenmora {
namespace {

using test_support::DecodeGrayWithLibjpeg;
using test_support::Encode;
using test_support::Encoding;
using test_support::NoisePixels;
using Split = SpeedLevers::Split;

Raster Decode(const std::vector<uint8_t>& jpeg, const SpeedLevers& levers, int displayDepth = 24) {
  ScopedLevers scoped(levers);
  return DecodeJpeg(jpeg.data(), jpeg.size(), displayDepth);
}

// The same size, format, palette and bytes; the first differing row is named.
void ExpectSameRaster(const Raster& got, const Raster& want) {
  ASSERT_EQ(got.Width(), want.Width());
  ASSERT_EQ(got.Height(), want.Height());
  ASSERT_EQ(got.Format(), want.Format());
  EXPECT_EQ(got.Palette(), want.Palette());
  for (int32_t y = 0; y < got.Height(); ++y) {
    if (std::memcmp(got.ScanLine(y), want.ScanLine(y), got.BytesPerLine()) != 0) {
      ADD_FAILURE() << "row " << y << " differs";
      return;
    }
  }
}

// libjpeg's own quantised decode of a grayscale file, as a raster.
Raster LibjpegQuantised(const std::vector<uint8_t>& jpeg) {
  const auto reference = DecodeGrayWithLibjpeg(jpeg, true);
  Raster raster(reference.image.width, reference.image.height, PixelFormat::Indexed8);
  for (int32_t y = 0; y < raster.Height(); ++y) {
    std::memcpy(raster.MutableScanLine(y), reference.image.samples.data() + std::size_t(y) * raster.Width(),
                raster.BytesPerLine());
  }
  std::vector<Rgb> palette;
  for (const uint8_t level : reference.levels) palette.push_back({level, level, level});
  raster.SetPalette(palette);
  return raster;
}

SpeedLevers SplitAt(int32_t row) {
  return {.split = Split::Always, .splitRow = row};
}

// Two decoders, one from the top and one skipping to the split row, give exactly the bytes one decoder gives:
// for every sampling, with restart markers, at rows of MCUs that are the first, the usual, and the last (of
// heights that are not whole MCUs), for CMYK and for gray files with their own quantiser. The split is
// forced, so this runs on any number of cores.
TEST(TwoDecoderSplit, GivesExactlyTheBytesOfOneDecoder) {
  struct Kind {
    const char* name;
    int width, height, components;
    Encoding encoding;
    int mcuRows;
  };
  const Kind kinds[] = {
      {"4:4:4", 75, 61, 3, {.hSampling = 1, .vSampling = 1}, 8},
      {"4:2:2", 75, 61, 3, {.hSampling = 2, .vSampling = 1}, 8},
      {"4:4:0", 75, 61, 3, {.hSampling = 1, .vSampling = 2}, 16},
      {"4:2:0", 75, 61, 3, {.hSampling = 2, .vSampling = 2}, 16},
      {"4:2:0, whole MCUs", 64, 64, 3, {.hSampling = 2, .vSampling = 2}, 16},
      {"4:1:1", 75, 61, 3, {.hSampling = 4, .vSampling = 1}, 8},
      {"4:2:0, a restart every MCU row", 75, 77, 3, {.restartRows = 1, .hSampling = 2, .vSampling = 2}, 16},
      {"4:2:2, a restart every 3 MCU rows", 75, 77, 3, {.restartRows = 3, .hSampling = 2, .vSampling = 1}, 8},
      {"4:2:0, arithmetic coding", 75, 61, 3, {.arithmetic = true, .hSampling = 2, .vSampling = 2}, 16},
      {"CMYK, Adobe", 75, 61, 4, {}, 8},
      {"CMYK, plain", 75, 61, 4, {.adobeMarker = false}, 8},
      {"YCCK, 2x2 black", 75, 61, 4, {.hSampling = 2, .vSampling = 2, .ycck = true}, 16},
      {"gray", 75, 61, 1, {}, 8},
      {"gray, a restart every MCU row", 75, 61, 1, {.restartRows = 1}, 8},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const auto jpeg = Encode(NoisePixels(kind.width, kind.height, kind.components), kind.encoding);
    const Raster whole = Decode(jpeg, {.split = Split::Never});
    if (kind.components == 1) ExpectSameRaster(whole, LibjpegQuantised(jpeg));
    const int32_t lastMcuRow = (kind.height - 1) / kind.mcuRows * kind.mcuRows;
    for (const int32_t row : {kind.mcuRows, 0, lastMcuRow}) {
      SCOPED_TRACE("split at " + std::to_string(row) + " (0: the usual place)");
      const int splitsBefore = SplitDecodes();
      ExpectSameRaster(Decode(jpeg, SplitAt(row)), whole);
      EXPECT_EQ(SplitDecodes(), splitsBefore + 1) << "the decode was split";
    }
  }
}

TEST(TwoDecoderSplit, TurnedPhotosSplitAndTurnTheSame) {
  const auto colour = Encode(NoisePixels(75, 61, 3), {.hSampling = 2, .vSampling = 2});
  const auto gray = Encode(NoisePixels(75, 61, 1), {});
  struct Case {
    const char* name;
    std::vector<uint8_t> jpeg;
    bool splits;
  };
  using test_support::OrientationTiff;
  using test_support::WithApp1;
  const Case cases[] = {
      {"colour, tag 6", WithApp1(colour, OrientationTiff(6)), true},
      {"colour, tag 3", WithApp1(colour, OrientationTiff(3)), true},
      {"gray, tag 4: whole rows, bottom up", WithApp1(gray, OrientationTiff(4)), true},
      // The gray quantiser takes the lower rows after the upper ones, in stored order.
      {"gray, tag 6: one decoder", WithApp1(gray, OrientationTiff(6)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Raster whole = Decode(c.jpeg, {.split = Split::Never});
    const int splitsBefore = SplitDecodes();
    ExpectSameRaster(Decode(c.jpeg, SplitAt(24)), whole);
    EXPECT_EQ(SplitDecodes(), splitsBefore + (c.splits ? 1 : 0));
  }
}

TEST(TwoDecoderSplit, NeverForFilesThatCannotSplit) {
  struct Case {
    const char* name;
    std::vector<uint8_t> jpeg;
    int displayDepth;
  };
  const Case cases[] = {
      {"progressive", Encode(NoisePixels(75, 61, 3), {.progressive = true}), 24},
      {"colour quantised by libjpeg for an 8-bit display", Encode(NoisePixels(75, 61, 3), {}), 8},
      {"one row of MCUs", Encode(NoisePixels(75, 8, 3), {}), 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int splitsBefore = SplitDecodes();
    ExpectSameRaster(Decode(c.jpeg, SplitAt(0), c.displayDepth),
                     Decode(c.jpeg, {.split = Split::Never}, c.displayDepth));
    EXPECT_EQ(SplitDecodes(), splitsBefore);
  }
}

// Grayscale files, with our quantiser or libjpeg's, on a 24-bit or an 8-bit display, split or not, baseline
// or progressive: always libjpeg's own quantised decode.
TEST(GrayDecode, IsLibjpegsQuantisedDecodeWithEveryLever) {
  const auto baseline = Encode(NoisePixels(301, 97, 1), {.quality = 95});
  const auto progressive = Encode(NoisePixels(131, 67, 1), {.progressive = true});
  const SpeedLevers libjpegQuantiser{.ownGrayQuantiser = false};
  for (const auto* jpeg : {&baseline, &progressive}) {
    const Raster reference = LibjpegQuantised(*jpeg);
    for (const int depth : {24, 8}) {
      SCOPED_TRACE(std::string(jpeg == &baseline ? "baseline" : "progressive") + ", depth " +
                   std::to_string(depth));
      ExpectSameRaster(Decode(*jpeg, {}, depth), reference);
      ExpectSameRaster(Decode(*jpeg, SplitAt(48), depth), reference);
      ExpectSameRaster(Decode(*jpeg, libjpegQuantiser, depth), reference);
    }
  }
}

// The memory levers change where and when pages are mapped, never a pixel: every lever off gives the bytes of
// every lever on, for a photo large enough to be split, and for a
// progressive file, whose coefficient arrays are prefaulted.
TEST(SpeedLevers, AllOffGiveTheSameBytesAsAllOn) {
  const SpeedLevers allOff{.split = Split::Never,
                           .populateWrite = false,
                           .hugePages = false,
                           .coefficientPrefault = false,
                           .ownGrayQuantiser = false};
  const auto photo = test_support::ReadBytes(test_support::RealPhotoPath());
  const auto progressive = Encode(NoisePixels(301, 197, 3), {.progressive = true, .hSampling = 2});
  for (const auto* jpeg : {&photo, &progressive}) {
    ExpectSameRaster(Decode(*jpeg, allOff), Decode(*jpeg, {}));
  }
}

}  // namespace
}  // namespace fenmora
