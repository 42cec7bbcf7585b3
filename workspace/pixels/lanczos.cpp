/*
 * Resizes an image one source row at a time with fixed-point Lanczos-3 weights. Each row needed is
 * filtered across, kept in a ring of rows, and summed downwards once a target row's whole span has
 * arrived. LanczosWeights::For builds the spans for either axis; AddRow must be given the source
 * rows from top to bottom, and the sink gets the target rows in the same order. An axis whose size
 * does not change skips its filter.
 */
#include "workspace/pixels/lanczos.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace fenmora {
namespace {

constexpr double kLobes = 3.0;

double Sinc(double x) {
  // The limit at 0, where the division below would give NaN.
  if (x == 0.0) return 1.0;
  x *= std::numbers::pi;
  return std::sin(x) / x;
}

double Lanczos3(double x) {
  return -kLobes <= x && x < kLobes ? Sinc(x) * Sinc(x / kLobes) : 0.0;
}

// A weighted sum held with kWeightBits fraction bits, rounded to 8 bits and clamped.
uint8_t ToSample(int32_t sum) {
  constexpr int kBits = LanczosWeights::kWeightBits;
  // The filter's negative lobes can push a sum below 0 or above 255 beside a sharp edge, hence
  // both clamps. kWeightBits must stay at 22 or less, or 256 shifted by it no longer fits in
  // int32_t.
  if (sum <= 0) return 0;
  if (sum >= (int32_t{256} << kBits)) return 255;
  return static_cast<uint8_t>(sum >> kBits);
}

// Each sum starts from this half unit, so that the plain shift in ToSample rounds to nearest.
constexpr int32_t kHalf = int32_t{1} << (LanczosWeights::kWeightBits - 1);

}  // namespace

LanczosWeights LanczosWeights::For(int32_t sourceSize, int32_t targetSize) {
  LanczosWeights result;
  if (sourceSize <= 0 || targetSize <= 0) return result;
  const double scale = static_cast<double>(sourceSize) / targetSize;
  const double stretch = std::max(scale, 1.0);  // the filter widens with the shrink factor
  const double support = kLobes * stretch;
  result.spans.resize(static_cast<std::size_t>(targetSize));
  std::vector<double> exact;
  for (int32_t i = 0; i < targetSize; ++i) {
    // Target pixel i's centre in source coordinates. Shrinking 100 to 50, pixel 10 has centre 21
    // and support 6, so it reads source pixels 15 to 26, 12 in all; pixel 0 has centre 1 and is
    // cut to pixels 0 to 6.
    const double centre = (i + 0.5) * scale;
    // Truncated like a cast in C, then clamped: the same window as the common definition.
    const int32_t first = std::max(static_cast<int32_t>(centre - support + 0.5), 0);
    const int32_t end = std::min(static_cast<int32_t>(centre + support + 0.5), sourceSize);
    Span& span = result.spans[static_cast<std::size_t>(i)];
    span.first = first;
    span.count = std::max(end - first, 0);
    // All spans share one weights array; weight k of this span is at offset + k.
    span.offset = result.weights.size();
    exact.assign(static_cast<std::size_t>(span.count), 0.0);
    double total = 0.0;
    for (int32_t k = 0; k < span.count; ++k) {
      // Distance between the two pixel centres, scaled back to the filter's own units: in the
      // example above, source pixel 20 lies at -0.5 / 2 = -0.25.
      exact[static_cast<std::size_t>(k)] = Lanczos3((k + first - centre + 0.5) / stretch);
      total += exact[static_cast<std::size_t>(k)];
    }
    for (double weight : exact) {
      // Makes the weights add up to 1, apart from rounding, so flat areas keep their brightness
      // even where the image's edge cuts the span.
      if (total != 0.0) weight /= total;
      const double scaled = weight * (1 << kWeightBits);
      // The cast truncates towards zero, so the half is added away from zero to round negative
      // weights properly too.
      result.weights.push_back(static_cast<int32_t>(weight < 0 ? scaled - 0.5 : scaled + 0.5));
    }
    result.widest = std::max(result.widest, span.count);
  }
  return result;
}

LanczosResize::LanczosResize(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth,
                             int32_t targetHeight, int channels, RowSink sink)
    : sourceHeight_(sourceHeight),
      targetWidth_(std::max(targetWidth, 0)),
      targetHeight_(std::max(targetHeight, 0)),
      channels_(channels),
      sink_(std::move(sink)),
      horizontal_(sourceWidth != targetWidth),
      vertical_(sourceHeight != targetHeight),
      rowSamples_(static_cast<std::size_t>(targetWidth_) * static_cast<std::size_t>(channels)) {
  if (targetWidth_ == 0 || targetHeight_ == 0 || sourceWidth <= 0 || sourceHeight <= 0) {
    nextTarget_ = targetHeight_;  // nothing to make
    return;
  }
  if (horizontal_) across_ = LanczosWeights::For(sourceWidth, targetWidth_);
  if (vertical_) {
    down_ = LanczosWeights::For(sourceHeight, targetHeight_);
    // As many slots as the widest span: row r goes to slot r % slots_, and the consecutive rows of
    // one span never share a slot.
    slots_ = down_.widest;
    sums_.resize(rowSamples_);
  }
  window_.resize(static_cast<std::size_t>(slots_) * rowSamples_);
  out_.resize(rowSamples_);
}

std::size_t LanczosResize::WindowBytes(int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight,
                                       int channels) {
  if (sourceHeight <= 0 || targetHeight <= 0 || targetWidth <= 0) return 0;
  const std::size_t row = static_cast<std::size_t>(targetWidth) * static_cast<std::size_t>(channels);
  // The filter reaches at most 2 * ceil(3 * shrink) + 1 source rows; then the sums and the row given out.
  const double shrink = std::max(static_cast<double>(sourceHeight) / targetHeight, 1.0);
  const auto slots = 2 * static_cast<std::size_t>(std::ceil(kLobes * shrink)) + 1;
  // The ring and the output row take one byte per sample, the sums four. For shrink 2, width 240
  // and 3 channels that is 720 * 14 + 2880 = 12960 bytes.
  return row * (slots + 1) + row * sizeof(int32_t);
}

void LanczosResize::FilterRow(const uint8_t* in, uint8_t* out) const {
  if (!horizontal_) {
    std::memcpy(out, in, rowSamples_);
    return;
  }
  const int32_t* weights = across_.weights.data();
  for (int32_t x = 0; x < targetWidth_; ++x) {
    const LanczosWeights::Span& span = across_.spans[static_cast<std::size_t>(x)];
    const int32_t* w = weights + span.offset;
    const uint8_t* samples = in + static_cast<std::size_t>(span.first) * static_cast<std::size_t>(channels_);
    // Gives the same results as the general loop below, with one pass over the span for all three
    // channels.
    if (channels_ == 3) {
      int32_t red = kHalf, green = kHalf, blue = kHalf;
      for (int32_t k = 0; k < span.count; ++k, samples += 3) {
        red += samples[0] * w[k];
        green += samples[1] * w[k];
        blue += samples[2] * w[k];
      }
      out[3 * x] = ToSample(red);
      out[3 * x + 1] = ToSample(green);
      out[3 * x + 2] = ToSample(blue);
    } else {
      for (int c = 0; c < channels_; ++c) {
        int32_t sum = kHalf;
        for (int32_t k = 0; k < span.count; ++k) sum += samples[k * channels_ + c] * w[k];
        out[static_cast<std::size_t>(x) * static_cast<std::size_t>(channels_) + static_cast<std::size_t>(c)] =
            ToSample(sum);
      }
    }
  }
}

void LanczosResize::AddRow(const uint8_t* samples) {
  // Counted before any return, so nextSource_ is the number of rows received, skipped ones
  // included; EmitReadyRows relies on that.
  const int32_t row = nextSource_++;
  if (Done() || row >= sourceHeight_) return;
  if (!vertical_) {
    FilterRow(samples, out_.data());
    sink_(row, out_.data());
    nextTarget_ = row + 1;
    return;
  }
  // Rows above the next target row's filter are read by no later target row either.
  if (row < down_.spans[static_cast<std::size_t>(nextTarget_)].first) return;
  // Overwrites row - slots_, which lies above the waiting target row's span. This holds only
  // because finished rows are emitted after each stored row.
  FilterRow(samples, window_.data() + static_cast<std::size_t>(row % slots_) * rowSamples_);
  EmitReadyRows();
}

void LanczosResize::EmitReadyRows() {
  // A loop, because one source row can complete several target rows when enlarging.
  while (!Done()) {
    const LanczosWeights::Span& span = down_.spans[static_cast<std::size_t>(nextTarget_)];
    // The span's last row has not arrived yet, so wait for more rows.
    if (span.first + span.count > nextSource_) return;
    std::fill(sums_.begin(), sums_.end(), kHalf);
    const int32_t* w = down_.weights.data() + span.offset;
    for (int32_t k = 0; k < span.count; ++k) {
      const uint8_t* in = window_.data() + static_cast<std::size_t>((span.first + k) % slots_) * rowSamples_;
      const int32_t weight = w[k];
      int32_t* sums = sums_.data();
      for (std::size_t i = 0; i < rowSamples_; ++i) sums[i] += in[i] * weight;
    }
    for (std::size_t i = 0; i < rowSamples_; ++i) out_[i] = ToSample(sums_[i]);
    sink_(nextTarget_, out_.data());
    ++nextTarget_;
  }
}

}  // namespace fenmora
