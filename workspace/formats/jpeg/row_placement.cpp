#include "workspace/formats/jpeg/row_placement.h"

#include <algorithm>
#include <cstring>

#include "workspace/formats/jpeg/speed_levers.h"

namespace fenmora {

uint8_t CmykChannel(unsigned ink, unsigned black, bool inverted) {
  if (!inverted) ink = 255 - ink, black = 255 - black;
  return static_cast<uint8_t>((ink * black + 127) / 255);
}

void CmykToColour(const uint8_t* cmyk, uint8_t* rgb, int32_t width, bool inverted) {
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t* p = cmyk + 4 * std::size_t(x);
    const unsigned c = p[0], m = p[1], y = p[2], k = p[3];
    uint8_t* out = rgb + 3 * std::size_t(x);
    out[0] = CmykChannel(c, k, inverted);
    out[1] = CmykChannel(m, k, inverted);
    out[2] = CmykChannel(y, k, inverted);
  }
}

namespace {

template <int kBytes>
void MirrorRow(uint8_t* row, int32_t width) {
  for (int32_t left = 0, right = width - 1; left < right; ++left, --right) {
    uint8_t* a = row + std::size_t(left) * kBytes;
    uint8_t* b = row + std::size_t(right) * kBytes;
    for (int i = 0; i < kBytes; ++i) std::swap(a[i], b[i]);
  }
}

template <int kBytes>
void CopyMirrored(uint8_t* out, const uint8_t* in, int32_t width) {
  for (int32_t x = 0; x < width; ++x)
    std::memcpy(out + std::size_t(x) * kBytes, in + std::size_t(width - 1 - x) * kBytes, kBytes);
}

// Turns a band of stored rows whose columns become upright rows (orientations 5 to 8). Stored column sx goes
// to upright row sx (5, 6) or width - 1 - sx (7, 8); the band's rows land side by side in it, left to right
// for 5 and 8 and right to left for 6 and 7. Reading one stored column walks the band's rows, which stay in
// cache from one column to the next; each upright row gets one contiguous run, written left to right.
template <int kBytes>
void TurnBand(const uint8_t* band, std::size_t bandStride, unsigned rows, int32_t firstRow,
              Orientation orientation, int32_t storedWidth, int32_t storedHeight, uint8_t* target,
              std::size_t targetStride) {
  const bool leftToRight = StoredRowsRunLeftToRight(orientation);
  const bool topToBottom = StoredColumnsRunTopToBottom(orientation);
  const int32_t left = leftToRight ? firstRow : storedHeight - firstRow - static_cast<int32_t>(rows);
  // The run's pixels come from the band's rows downwards or upwards.
  const std::ptrdiff_t step = leftToRight ? std::ptrdiff_t(bandStride) : -std::ptrdiff_t(bandStride);
  const std::size_t firstInRun = leftToRight ? 0 : (rows - 1) * bandStride;
  for (int32_t sx = 0; sx < storedWidth; ++sx) {
    const int32_t uprightRow = topToBottom ? sx : storedWidth - 1 - sx;
    uint8_t* out = target + std::size_t(uprightRow) * targetStride + std::size_t(left) * kBytes;
    const uint8_t* in = band + firstInRun + std::size_t(sx) * kBytes;
    unsigned j = 0;
    if constexpr (kBytes == 3) {
      // Four bytes moved a pixel, the fourth overwritten by the next pixel: half the memory operations of a
      // three-byte copy. The band has a spare byte past its end; the run's last pixel, whose fourth byte is
      // not the run's, is copied alone.
#pragma GCC unroll 8
      for (; j + 1 < rows; ++j, in += step) std::memcpy(out + 3 * j, in, 4);
    }
    for (; j < rows; ++j, in += step) std::memcpy(out + kBytes * j, in, kBytes);
  }
}

}  // namespace

RowPlacement::RowPlacement(Raster& target, Orientation orientation, const StoredRows& stored,
                           int32_t firstRow)
    : target_(target.IsEmpty() ? nullptr : target.MutableScanLine(0)),
      targetStride_(target.BytesPerLine()),
      pixelBytes_(target.BytesPerPixel()),
      orientation_(orientation),
      stored_(stored),
      direct_(stored.components == pixelBytes_ && !SwapsSides(orientation_)),
      next_(firstRow),
      prefaulted_(firstRow),
      uprightRows_(target.Height()),
      bandStride_(std::size_t(stored.width) * stored.components),
      bandFirst_(firstRow) {
  if (!direct_) {
    // One spare byte: a turned band is read four bytes a pixel.
    bandMemory_ = std::make_unique<PixelMemory>(bandStride_ * kBandRows + 1);
    band_ = bandMemory_->data();
  }
}

uint8_t* RowPlacement::UprightRow(int32_t storedRow) const {
  return target_ +
         std::size_t(UpsideDown(orientation_) ? stored_.height - 1 - storedRow : storedRow) * targetStride_;
}

void RowPlacement::PrefaultTo(int32_t endRow) {
  if (!target_ || endRow <= prefaulted_) return;
  if (SwapsSides(orientation_)) {
    PrefaultForWriting(target_, targetStride_ * std::size_t(uprightRows_), Levers().Pages());
    prefaulted_ = stored_.height;
    return;
  }
  const auto step = static_cast<int32_t>(std::max<std::size_t>(1, kPrefaultBytes / targetStride_));
  const int32_t to = std::min(stored_.height, std::max(endRow, prefaulted_ + step));
  const int32_t top = UpsideDown(orientation_) ? stored_.height - to : prefaulted_;
  PrefaultForWriting(target_ + std::size_t(top) * targetStride_,
                     std::size_t(to - prefaulted_) * targetStride_, Levers().Pages());
  prefaulted_ = to;
}

unsigned RowPlacement::NextRows(uint8_t** rows, unsigned wanted) {
  if (direct_) {
    PrefaultTo(next_ + static_cast<int32_t>(wanted));
    for (unsigned i = 0; i < wanted; ++i) rows[i] = UprightRow(next_ + static_cast<int32_t>(i));
    return wanted;
  }
  const unsigned count = std::min(wanted, kBandRows - bandCount_);
  for (unsigned i = 0; i < count; ++i) rows[i] = band_ + (bandCount_ + i) * bandStride_;
  return count;
}

void RowPlacement::Written(unsigned count) {
  if (direct_) {
    if (MirrorsRows(orientation_)) {
      for (unsigned i = 0; i < count; ++i) {
        uint8_t* row = UprightRow(next_ + static_cast<int32_t>(i));
        if (pixelBytes_ == 3)
          MirrorRow<3>(row, stored_.width);
        else
          MirrorRow<1>(row, stored_.width);
      }
    }
    next_ += static_cast<int32_t>(count);
    return;
  }
  bandCount_ += count;
  next_ += static_cast<int32_t>(count);
  if (bandCount_ == kBandRows) Flush();
}

void RowPlacement::Flush() {
  if (direct_ || bandCount_ == 0) return;
  PlaceBand();
  bandFirst_ = next_;
  bandCount_ = 0;
}

void RowPlacement::PlaceBand() {
  PrefaultTo(bandFirst_ + static_cast<int32_t>(bandCount_));
  if (stored_.components == 4) {
    for (unsigned j = 0; j < bandCount_; ++j) {
      uint8_t* row = band_ + j * bandStride_;
      if (stored_.cmykColours)
        stored_.cmykColours->ConvertPixels(row, row, static_cast<std::size_t>(stored_.width));
      else
        CmykToColour(row, row, stored_.width, stored_.cmykInverted);
    }
  }
  if (SwapsSides(orientation_)) {
    if (pixelBytes_ == 3)
      TurnBand<3>(band_, bandStride_, bandCount_, bandFirst_, orientation_, stored_.width, stored_.height,
                  target_, targetStride_);
    else
      TurnBand<1>(band_, bandStride_, bandCount_, bandFirst_, orientation_, stored_.width, stored_.height,
                  target_, targetStride_);
    return;
  }
  const bool mirrored = MirrorsRows(orientation_);
  const std::size_t rowBytes = std::size_t(stored_.width) * pixelBytes_;
  for (unsigned j = 0; j < bandCount_; ++j) {
    const uint8_t* in = band_ + j * bandStride_;
    uint8_t* out = UprightRow(bandFirst_ + static_cast<int32_t>(j));
    if (!mirrored)
      std::memcpy(out, in, rowBytes);
    else if (pixelBytes_ == 3)
      CopyMirrored<3>(out, in, stored_.width);
    else
      CopyMirrored<1>(out, in, stored_.width);
  }
}

}  // namespace fenmora
