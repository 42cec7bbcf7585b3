#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fenmora {

// Maps gray samples to the 236 evenly spaced gray levels of an 8-bit picture with Floyd–Steinberg dithering,
// giving exactly the indices libjpeg's one-pass colour quantiser gives for a grayscale decode with
// quantize_colors on, desired_number_of_colors 236 and its default dither mode: the same levels, the same
// error arithmetic in sixteenths with the sum limited to 0..255, rows taken left to right and right to left
// in turn, and the error carried from each row into the next. Running it as a pass of its own lets the
// samples be decoded by more than one decoder first, which libjpeg's quantiser, carrying its state from the
// first row to the last, cannot allow.
class GrayQuantiser {
 public:
  static constexpr int kLevels = 236;

  // For rows of `width` samples; the first row quantised is the picture's top row.
  explicit GrayQuantiser(int32_t width);

  // Quantises the next row down: `width` samples in, as many palette indices out. `samples` and `indices`
  // may be the same memory.
  void QuantiseRow(const uint8_t* samples, uint8_t* indices);

  // Each index's gray value, darkest first: libjpeg's colormap.
  static const std::array<uint8_t, kLevels>& Levels();

 private:
  int32_t width_;
  bool rightToLeft_ = false;
  // Per column, the sixteenths of error the row above passed down, plus 9 (see the .cpp).
  std::vector<uint8_t> fromAbove_;
  // Per column, where this row's pixel looks in the step table: by its sample and what came from above.
  std::vector<uint16_t> keys_;
  // Per column of the row just quantised, its index and its error, with a column of no error at each end.
  std::vector<uint16_t> fields_;
};

}  // namespace fenmora
