#pragma once

#include <cstdint>
#include <vector>

// A plain Lanczos-3 resize in double precision, written from the filter's definition for the tests to hold
// the program's fixed-point filter to: for every target sample, the weighted mean of all source samples by
// sinc(x)·sinc(x/3) (0 from |x| = 3 on) at x = (source centre − target centre) / max(shrink, 1); horizontal
// pass, then vertical, each rounded to nearest and clamped to 0–255. A side that keeps its size is copied.
namespace fenmora::test_support {

struct SamplePicture {
  int width = 0;
  int height = 0;
  int channels = 3;
  std::vector<uint8_t> samples;  // rows of width * channels
};

SamplePicture ReferenceLanczos(const SamplePicture& source, int width, int height);

// The part of a picture from (left, top), width x height.
SamplePicture Crop(const SamplePicture& picture, int left, int top, int width, int height);

}  // namespace fenmora::test_support
