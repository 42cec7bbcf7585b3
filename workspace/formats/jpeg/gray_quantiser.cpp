#include "workspace/formats/jpeg/gray_quantiser.h"

namespace fenmora {
namespace {

// libjpeg's one-pass quantiser, for one component and 236 colours, works like this. Level j of 0..235 is
// the gray value (255 j + 117) / 235, so 0 and 255 are both levels. A sample v maps to the first level whose
// "largest input value" ((2 j + 1) 255 + 235) / 470 is at least v. At each pixel it adds to the sample the
// error passed to it, in sixteenths and rounded down after adding 8: 7/16 of the previous pixel's error in
// the row plus the 1, 5 and 3 sixteenths the row above passed down; limits the sum to 0..255; picks that
// sum's level; and passes on the difference between the two. Each row starts with no error from the left.
//
// With 236 levels every value lies on its level or 1 above it, so every error is 0 or 1, the row above
// passes down 0 to 9 sixteenths, and the correction itself is 0 or 1. The tables below are built for errors
// of -1 to 1 and 19 cases from above (-9 to 9), a margin that costs nothing: so few cases let one table
// lookup per pixel do the arithmetic, keyed by the sample and by what came from above, giving for each of
// the three previous errors the index and the error. All the table building is done by the compiler; the
// static_asserts check the reasoning above.

constexpr int kLevels = GrayQuantiser::kLevels;
constexpr int kTop = kLevels - 1;
constexpr int kMaxSample = 255;

constexpr int LevelValue(int level) {
  return (level * kMaxSample + kTop / 2) / kTop;
}

constexpr int LargestSampleOf(int level) {
  return ((2 * level + 1) * kMaxSample + kTop) / (2 * kTop);
}

// What the row above can pass down to a pixel, in sixteenths: 1, 5 and 3 times errors of at most 1.
constexpr int kMostFromAbove = 9;
constexpr int kFromAboveCases = 2 * kMostFromAbove + 1;

// The correction added to a sample, from the previous pixel's error and the sixteenths from above.
constexpr int Correction(int previousError, int fromAbove) {
  return (7 * previousError + fromAbove + 8) >> 4;
}

// A step of the inner loop reads a 64-bit word holding three 16-bit fields, one per previous error e at bit
// 16 (e + 1). A field's high byte is the pixel's index, its low byte the pixel's own error written the same
// way, as the bit offset of the field the next pixel takes: 0, 16 or 32.
constexpr uint64_t OffsetOf(int error) {
  return 16 * static_cast<uint64_t>(error + 1);
}

struct Tables {
  std::array<uint8_t, kLevels> levels{};
  std::array<uint8_t, kMaxSample + 1> levelOf{};
  // By sample, then by the sixteenths from above plus kMostFromAbove.
  std::array<uint64_t, (kMaxSample + 1) * kFromAboveCases> steps{};
  bool errorsWithinOne = true;
  bool correctionsWithinOne = true;
};

constexpr Tables MakeTables() {
  Tables t;
  for (int level = 0; level < kLevels; ++level) t.levels[level] = static_cast<uint8_t>(LevelValue(level));
  int level = 0;
  for (int v = 0; v <= kMaxSample; ++v) {
    while (v > LargestSampleOf(level)) ++level;
    t.levelOf[v] = static_cast<uint8_t>(level);
    const int error = v - LevelValue(level);
    if (error < -1 || error > 1) t.errorsWithinOne = false;
  }
  for (int sample = 0; sample <= kMaxSample; ++sample) {
    for (int above = -kMostFromAbove; above <= kMostFromAbove; ++above) {
      uint64_t word = 0;
      for (int e = -1; e <= 1; ++e) {
        const int correction = Correction(e, above);
        if (correction < -1 || correction > 1) t.correctionsWithinOne = false;
        int v = sample + correction;
        v = v < 0 ? 0 : (v > kMaxSample ? kMaxSample : v);
        const int index = t.levelOf[v];
        const uint64_t field = (uint64_t(index) << 8) | OffsetOf(v - LevelValue(index));
        word |= field << OffsetOf(e);
      }
      t.steps[sample * kFromAboveCases + above + kMostFromAbove] = word;
    }
  }
  return t;
}

constexpr Tables kTables = MakeTables();
static_assert(kTables.errorsWithinOne && kTables.correctionsWithinOne);
static_assert(kTables.levels[0] == 0 && kTables.levels[kTop] == kMaxSample);

constexpr uint8_t kNoError = static_cast<uint8_t>(OffsetOf(0));

}  // namespace

GrayQuantiser::GrayQuantiser(int32_t width)
    : width_(width < 0 ? 0 : width),
      fromAbove_(static_cast<std::size_t>(width_), kMostFromAbove),
      keys_(static_cast<std::size_t>(width_)),
      fields_(static_cast<std::size_t>(width_) + 2, kNoError) {}

const std::array<uint8_t, GrayQuantiser::kLevels>& GrayQuantiser::Levels() {
  return kTables.levels;
}

void GrayQuantiser::QuantiseRow(const uint8_t* samples, uint8_t* indices) {
  const int32_t width = width_;
  uint8_t* __restrict fromAbove = fromAbove_.data();
  uint16_t* __restrict keys = keys_.data();
  uint16_t* __restrict fields = fields_.data() + 1;  // fields[-1] and fields[width] stay at no error

  for (int32_t x = 0; x < width; ++x)
    keys[x] = static_cast<uint16_t>(samples[x] * kFromAboveCases + fromAbove[x]);

  // The pixels in this row's order. The step word shifted right by the previous pixel's error offset has
  // this pixel's field in its low 16 bits, and the offset in their low 6 bits is all that the next shift
  // reads (a 64-bit shift takes its count modulo 64): one shift a pixel is the whole dependency from pixel
  // to pixel, and the lookups run ahead of it.
  const uint64_t* steps = kTables.steps.data();
  uint64_t state = kNoError;
  if (!rightToLeft_) {
    for (int32_t x = 0; x < width; ++x) {
      state = steps[keys[x]] >> (state & 63);
      fields[x] = static_cast<uint16_t>(state);
    }
  } else {
    for (int32_t x = width - 1; x >= 0; --x) {
      state = steps[keys[x]] >> (state & 63);
      fields[x] = static_cast<uint16_t>(state);
    }
  }

  // The indices, and what this row passes down to each column: 1/16 of the error of the pixel before it,
  // 5/16 of its own and 3/16 of the pixel after it, "before" and "after" in this row's direction. Each error
  // e is held as 16 (e + 1), so the sum below is 16 (sixteenths + kMostFromAbove). Written without a table
  // lookup, this loop runs on whole vectors of columns.
  const uint16_t* before = fields + (rightToLeft_ ? 1 : -1);
  const uint16_t* after = fields + (rightToLeft_ ? -1 : 1);
  for (int32_t x = 0; x < width; ++x) {
    indices[x] = static_cast<uint8_t>(fields[x] >> 8);
    fromAbove[x] =
        static_cast<uint8_t>(((before[x] & 0xFF) + 5 * (fields[x] & 0xFF) + 3 * (after[x] & 0xFF)) >> 4);
  }
  rightToLeft_ = !rightToLeft_;
}

}  // namespace fenmora
