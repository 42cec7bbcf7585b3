/*
 * Resizes 8-bit pictures with a three-lobed Lanczos filter, computed directly in double precision
 * as a reference. ReferenceLanczos runs Pass over the rows and then over the columns, and each
 * pass weighs source samples with Kernel and rounds back to bytes.
 */
#include "tests/support/lanczos_reference.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fenmora::test_support {
namespace {

double Kernel(double x) {
  if (std::abs(x) >= 3.0) return 0.0;
  // The formula below would be 0/0 here; its limit is 1.
  if (x == 0.0) return 1.0;
  const double px = std::numbers::pi * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

uint8_t Rounded(double value) {
  // Halves round up. The clamp is needed because the kernel's negative lobes can push a sum below
  // 0 or above 255 next to a sharp edge.
  return static_cast<uint8_t>(std::clamp(std::floor(value + 0.5), 0.0, 255.0));
}

// One pass along rows (`alongRows`) or columns: `lines` lines of `sourceSize` samples each resized to
// `targetSize`; `otherSize` is the picture's side across the lines.
std::vector<uint8_t> Pass(const std::vector<uint8_t>& in, int sourceSize, int targetSize, int lines,
                          int channels, bool alongRows, int otherSize) {
  std::vector<uint8_t> out;
  const double shrink = static_cast<double>(sourceSize) / targetSize;
  // When shrinking, the kernel is stretched to cover the samples that merge: 100 to 50 gives 2, a
  // reach of 6 samples each way. When enlarging it keeps its own width.
  const double widen = std::max(shrink, 1.0);
  const int width = alongRows ? targetSize : otherSize;
  const int height = alongRows ? otherSize : targetSize;
  const int sourceWidth = alongRows ? sourceSize : otherSize;
  out.assign(static_cast<std::size_t>(width) * height * channels, 0);
  for (int line = 0; line < lines; ++line) {
    for (int t = 0; t < targetSize; ++t) {
      // Sample centres lie at half positions. With a shrink of 2, target 0 is centred at 1.0,
      // midway between source samples 0 (0.5) and 1 (1.5).
      const double centre = (t + 0.5) * shrink;
      for (int c = 0; c < channels; ++c) {
        double sum = 0.0, weights = 0.0;
        // Only samples within the kernel's reach weigh anything.
        const int first = std::max(0, static_cast<int>(centre - 3 * widen) - 1);
        const int end = std::min(sourceSize, static_cast<int>(centre + 3 * widen) + 2);
        for (int s = first; s < end; ++s) {
          const double weight = Kernel((s + 0.5 - centre) / widen);
          if (weight == 0.0) continue;
          const int x = alongRows ? s : line, y = alongRows ? line : s;
          sum += weight * in[(static_cast<std::size_t>(y) * sourceWidth + x) * channels + c];
          weights += weight;
        }
        const int x = alongRows ? t : line, y = alongRows ? line : t;
        // Dividing by the weights actually used keeps flat areas flat, also at the borders, where
        // part of the kernel falls outside the picture.
        out[(static_cast<std::size_t>(y) * width + x) * channels + c] = Rounded(sum / weights);
      }
    }
  }
  return out;
}

}  // namespace

SamplePicture ReferenceLanczos(const SamplePicture& source, int width, int height) {
  SamplePicture across = source;
  if (width != source.width) {
    across.samples =
        Pass(source.samples, source.width, width, source.height, source.channels, true, source.height);
    across.width = width;
  }
  SamplePicture result = across;
  // The columns are resized from the first pass's rounded bytes, already at the new width. A side
  // that keeps its size skips its pass and its samples stay exact.
  if (height != source.height) {
    result.samples = Pass(across.samples, source.height, height, width, source.channels, false, width);
    result.height = height;
  }
  return result;
}

// The rectangle must lie within the picture, as nothing here clips it.
SamplePicture Crop(const SamplePicture& picture, int left, int top, int width, int height) {
  SamplePicture part{width, height, picture.channels, {}};
  for (int y = top; y < top + height; ++y) {
    const auto row =
        picture.samples.begin() + (static_cast<std::ptrdiff_t>(y) * picture.width + left) * picture.channels;
    part.samples.insert(part.samples.end(), row, row + static_cast<std::ptrdiff_t>(width) * picture.channels);
  }
  return part;
}

}  // namespace fenmora::test_support
