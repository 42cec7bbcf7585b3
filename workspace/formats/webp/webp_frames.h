#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <webp/decode.h>

namespace fenmora {

// An animation's frame as its ANMF chunk stores it: its box on the canvas, and its picture's chunks (an ALPH
// chunk, then the VP8 or VP8L bitstream), which point into the file's bytes.
struct AnimationFrame {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  const uint8_t* picture = nullptr;
  std::size_t pictureSize = 0;
};

// The animation frames of a WebP file, in the order they are stored, found by one walk over the RIFF chunks:
// libwebp's demuxer looks a frame up from the first one each time, which costs the square of their count.
// Stops at the first chunk whose size runs past the file (the demuxer refuses such a container first).
std::vector<AnimationFrame> AnimationFrames(const uint8_t* data, std::size_t size);

// Whether the frame's bitstream gives a picture of the size its box says. The bitstream's own header is what
// the decoder goes by, so a box that says otherwise is a lie about the canvas it covers.
bool PictureFitsItsBox(const AnimationFrame& frame);

// Whether the frame's bitstream can hold its picture, found without decoding a pixel or making any buffer of
// the picture's size: libwebp reads the bitstream's headers (a lossy picture's first partition must be all
// there, a lossless one's transforms and codes must be readable), and a lossy picture's first partition must
// be long enough for a mode of every 16 x 16 block (each costs at least 0.8 of a bit; half a bit is asked).
// VP8_STATUS_OK when it can, else libwebp's status (or VP8_STATUS_NOT_ENOUGH_DATA for a short partition).
VP8StatusCode PictureDataStatus(const AnimationFrame& frame);

// The canvas pixels that at least one of the frames covers: their union, each pixel counted once.
int64_t CoveredArea(const std::vector<AnimationFrame>& frames);

}  // namespace fenmora
