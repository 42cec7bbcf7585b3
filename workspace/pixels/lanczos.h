#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace fenmora {

// The Lanczos-3 weights that make each of `targetSize` samples from a line of `sourceSize` samples: the
// filter centred on the target sample's centre in source coordinates, its support of 3 source samples
// widened by the shrink factor when shrinking, cut at the line's ends and normalised to sum 1; then held as
// whole numbers scaled by 2^kWeightBits, each rounded to nearest (halves away from 0). This is the common
// definition of a Lanczos-3 resize (Pillow's LANCZOS among others), so the pictures compare with theirs.
struct LanczosWeights {
  static constexpr int kWeightBits = 22;

  struct Span {
    int32_t first = 0;       // the first source sample
    int32_t count = 0;       // how many source samples from `first`
    std::size_t offset = 0;  // where its weights start in `weights`
  };
  std::vector<Span> spans;  // one per target sample
  std::vector<int32_t> weights;
  int32_t widest = 0;  // the largest count

  static LanczosWeights For(int32_t sourceSize, int32_t targetSize);
};

// Resizes a picture of 8-bit samples (1 a pixel for gray, 3 for colour) with a separable Lanczos-3 filter:
// every row horizontally first, then every column of that, each pass rounded to 8 bits and clamped. A side
// that keeps its size is not filtered at all. Source rows are handed in top to bottom; a target row is given
// out as soon as the rows under its filter are in, so only a window of horizontally filtered rows is kept,
// never the source picture.
class LanczosResize {
 public:
  // Takes each finished target row: its index and its targetWidth * channels samples.
  using RowSink = std::function<void(int32_t row, const uint8_t* samples)>;

  LanczosResize(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight,
                int channels, RowSink sink);

  // The next source row: sourceWidth * channels samples. Rows no target row draws on are skipped cheaply.
  void AddRow(const uint8_t* samples);

  // Every target row has been given out (once every source row the filter reads was added).
  bool Done() const { return nextTarget_ >= targetHeight_; }

  // The memory the filter keeps while it works, besides its weights.
  static std::size_t WindowBytes(int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight,
                                 int channels);

 private:
  void FilterRow(const uint8_t* in, uint8_t* out) const;
  void EmitReadyRows();

  int32_t sourceHeight_;
  int32_t targetWidth_;
  int32_t targetHeight_;
  int channels_;
  RowSink sink_;
  bool horizontal_;
  bool vertical_;
  LanczosWeights across_;
  LanczosWeights down_;
  std::size_t rowSamples_;  // a horizontally filtered row
  // The last window_.size() / rowSamples_ horizontally filtered rows, row r at slot r % slots.
  std::vector<uint8_t> window_;
  int32_t slots_ = 1;
  int32_t nextSource_ = 0;
  int32_t nextTarget_ = 0;
  std::vector<int32_t> sums_;
  std::vector<uint8_t> out_;
};

}  // namespace fenmora
