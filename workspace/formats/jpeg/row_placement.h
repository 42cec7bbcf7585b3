#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "workspace/colour/colour_transform.h"
#include "workspace/formats/jpeg/exif_orientation.h"
#include "workspace/pixels/raster.h"
#include "workspace/system/pixel_memory.h"

namespace fenmora {

// One colour channel from a CMYK pixel's ink and black. Adobe's files store both inverted.
uint8_t CmykChannel(unsigned ink, unsigned black, bool inverted);

// Turns a row of `width` CMYK pixels into red, green, blue. `rgb` may be `cmyk` itself: each pixel is read
// whole before its colour is written, never past it.
void CmykToColour(const uint8_t* cmyk, uint8_t* rgb, int32_t width, bool inverted);

// Takes a photo's rows as its file stores them, top to bottom, and puts every pixel in its upright place in
// the raster (the Exif orientation), converting CMYK to colour on the way. Rows that need neither are decoded
// straight into their raster rows, so an upright colour photo is written once, where the decoder puts it.
// Turned rows go through a band of kBandRows stored rows, whose columns become upright rows: the band stays
// in cache while it is turned, and no second photo-sized copy is ever made. The raster's pages are mapped
// ready for writing a step of kPrefaultBytes ahead of the rows written (PrefaultForWriting), so that a
// decode that fails early has touched only the memory of the rows it reached; a turned photo's first band
// lands all over the raster, which is mapped whole before it.
class RowPlacement {
 public:
  static constexpr unsigned kBandRows = 32;
  static constexpr std::size_t kPrefaultBytes = std::size_t{8} << 20;

  struct StoredRows {
    int32_t width = 0;
    int32_t height = 0;
    int components = 3;  // what the decoder writes a pixel: 1 (gray or palette index), 3 (RGB), 4 (CMYK)
    bool cmykInverted = false;  // Adobe's files store CMYK inverted
    // The file's CMYK profile, converting to sRGB instead of the formula; none for the formula.
    const ColourTransform* cmykColours = nullptr;
  };

  // `target` is already sized upright (sides swapped for orientations 5 to 8). `firstRow` is the first stored
  // row that will be handed in.
  RowPlacement(Raster& target, Orientation orientation, const StoredRows& stored, int32_t firstRow);

  // Fills `rows` with where the decoder writes the next stored rows; returns how many, at most `wanted`.
  unsigned NextRows(uint8_t** rows, unsigned wanted);
  // The decoder wrote `count` of the rows that NextRows gave.
  void Written(unsigned count);
  // Places the rows still held in the band; called once the last row was written.
  void Flush();

 private:
  uint8_t* UprightRow(int32_t storedRow) const;
  void PlaceBand();
  // Maps the pages of the upright places of the stored rows up to `endRow`, and a step beyond.
  void PrefaultTo(int32_t endRow);

  uint8_t* target_;
  std::size_t targetStride_;
  int pixelBytes_;
  Orientation orientation_;
  StoredRows stored_;
  bool direct_;
  int32_t next_;
  int32_t prefaulted_;  // the stored rows before this one have their pages mapped
  int32_t uprightRows_;
  std::unique_ptr<PixelMemory> bandMemory_;
  uint8_t* band_ = nullptr;
  std::size_t bandStride_;
  int32_t bandFirst_;
  unsigned bandCount_ = 0;
};

}  // namespace fenmora
