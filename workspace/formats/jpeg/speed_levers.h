#pragma once

#include <cstdint>

#include "workspace/system/pixel_memory.h"

namespace fenmora {

// The decoder's speed levers, each of which can be switched off or forced by tests and benchmarks, so that
// each is proven to keep every pixel and measured for what it gains. The program itself never changes them:
// every lever is on, and the split decides for itself.
struct SpeedLevers {
  enum class Split { Auto, Never, Always };
  // Whether a large single-scan photo is decoded by two decoders at once. Always splits any photo of more
  // than one row of MCUs, on any number of cores.
  Split split = Split::Auto;
  // With Split::Always: the stored row where the lower decoder starts, rounded down to a row of MCUs as the
  // usual split is; 0 for the usual place.
  int32_t splitRow = 0;
  // Pages mapped ready for writing in one call (MADV_POPULATE_WRITE) instead of one fault at a time.
  bool populateWrite = true;
  // Rasters and prefaulted blocks asked for as transparent huge pages.
  bool hugePages = true;
  // A multi-scan file's coefficient arrays prefaulted once libjpeg has allocated them.
  bool coefficientPrefault = true;
  // Grayscale files decoded to plain samples and quantised by our own pass (GrayQuantiser), which lets them
  // split; off, libjpeg's own quantiser does it during the decode.
  bool ownGrayQuantiser = true;

  // The two levers of the decoder's pixel memory.
  PageLevers Pages() const { return {.populateWrite = populateWrite, .hugePages = hugePages}; }
};

// The levers in force for the whole process. Change them only while no decode runs.
SpeedLevers& Levers();

// How many decodes so far were split between two decoders: lets tests and benchmarks see that a split they
// forced or expect took place.
int SplitDecodes();
void CountSplitDecode();

// How many decodes so far (whole or in part) filled in rows after the end of the file's data instead of
// decoding them: lets tests see that the rows they compare took that way.
int FilledDecodes();
void CountFilledDecode();

// Puts `levers` in force for as long as it lives, then the ones before.
class ScopedLevers {
 public:
  explicit ScopedLevers(const SpeedLevers& levers) : saved_(Levers()) { Levers() = levers; }
  ~ScopedLevers() { Levers() = saved_; }
  ScopedLevers(const ScopedLevers&) = delete;
  ScopedLevers& operator=(const ScopedLevers&) = delete;

 private:
  SpeedLevers saved_;
};

}  // namespace fenmora
