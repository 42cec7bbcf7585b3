#include "workspace/formats/webp/webp_frames.h"

#include <algorithm>
#include <cstring>

namespace fenmora {
namespace {

constexpr std::size_t kChunkHeader = 8;
constexpr std::size_t kFrameBoxBytes = 16;

uint32_t Le24(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
}

uint32_t Le32(const uint8_t* p) {
  return Le24(p) | uint32_t{p[3]} << 24;
}

// Calls `visit(fourcc, payload, payloadSize)` for each whole chunk of [data, data + size), in order, until it
// returns false or a chunk runs past the end.
template <typename Visit>
void ForEachChunk(const uint8_t* data, std::size_t size, Visit visit) {
  std::size_t at = 0;
  while (size - at >= kChunkHeader) {
    const uint8_t* chunk = data + at;
    const std::size_t payload = Le32(chunk + 4);
    if (payload > size - at - kChunkHeader) return;
    if (!visit(chunk, chunk + kChunkHeader, payload)) return;
    const std::size_t next = kChunkHeader + payload + (payload & 1);  // chunks are padded to an even size
    if (next > size - at) return;
    at += next;
  }
}

bool Named(const uint8_t* chunk, const char fourcc[4]) {
  return std::memcmp(chunk, fourcc, 4) == 0;
}

// The frame's picture as libwebp's demuxer hands it to the decoder: an ALPH chunk right before a VP8 chunk,
// and the VP8 or VP8L chunk. Any other chunk ends the frame's data.
void FindPicture(const uint8_t* data, std::size_t size, AnimationFrame& frame) {
  const uint8_t* alpha = nullptr;
  ForEachChunk(data, size, [&](const uint8_t* chunk, const uint8_t* payload, std::size_t payloadSize) {
    if (Named(chunk, "ALPH")) {
      if (!alpha) alpha = chunk;
      return true;
    }
    const bool lossy = Named(chunk, "VP8 ");
    if (!lossy && !Named(chunk, "VP8L")) return false;
    const uint8_t* start = lossy && alpha ? alpha : chunk;
    frame.picture = start;
    frame.pictureSize = static_cast<std::size_t>(payload + payloadSize - start);
    return false;
  });
}

// The first partition's length, from a lossy bitstream's frame tag; 0 for no lossy bitstream.
std::size_t FirstPartitionSize(const AnimationFrame& frame) {
  std::size_t partition = 0;
  ForEachChunk(frame.picture, frame.pictureSize,
               [&](const uint8_t* chunk, const uint8_t* payload, std::size_t payloadSize) {
                 if (Named(chunk, "ALPH")) return true;
                 if (Named(chunk, "VP8 ") && payloadSize >= 3) partition = Le24(payload) >> 5;
                 return false;
               });
  return partition;
}

bool IsLossy(const AnimationFrame& frame) {
  bool lossy = false;
  ForEachChunk(frame.picture, frame.pictureSize, [&](const uint8_t* chunk, const uint8_t*, std::size_t) {
    if (Named(chunk, "ALPH")) return true;
    lossy = Named(chunk, "VP8 ");
    return false;
  });
  return lossy;
}

// The lengths of the union of intervals along one side, as counts of how many intervals cover each
// elementary piece between the sorted ends.
class CoveredLength {
 public:
  explicit CoveredLength(std::vector<int64_t> ends)
      : ends_(std::move(ends)), count_(4 * ends_.size()), covered_(4 * ends_.size()) {}

  void Add(int64_t from, int64_t to, int delta) {
    const auto index = [this](int64_t end) {
      return static_cast<std::size_t>(std::lower_bound(ends_.begin(), ends_.end(), end) - ends_.begin());
    };
    Update(1, 0, ends_.size() - 1, index(from), index(to), delta);
  }

  int64_t Length() const { return covered_.empty() ? 0 : covered_[1]; }

 private:
  // Node `node` stands for the pieces [lo, hi) of ends_.
  void Update(std::size_t node, std::size_t lo, std::size_t hi, std::size_t from, std::size_t to, int delta) {
    if (to <= lo || hi <= from) return;
    if (from <= lo && hi <= to) {
      count_[node] += delta;
    } else {
      const std::size_t mid = (lo + hi) / 2;
      Update(2 * node, lo, mid, from, to, delta);
      Update(2 * node + 1, mid, hi, from, to, delta);
    }
    if (count_[node] > 0)
      covered_[node] = ends_[hi] - ends_[lo];
    else
      covered_[node] = hi - lo == 1 ? 0 : covered_[2 * node] + covered_[2 * node + 1];
  }

  std::vector<int64_t> ends_;
  std::vector<int> count_;
  std::vector<int64_t> covered_;
};

}  // namespace

std::vector<AnimationFrame> AnimationFrames(const uint8_t* data, std::size_t size) {
  std::vector<AnimationFrame> frames;
  constexpr std::size_t kRiffHeader = 12;
  if (size < kRiffHeader || !Named(data, "RIFF") || !Named(data + 8, "WEBP")) return frames;
  const std::size_t end = std::min<std::size_t>(size, kChunkHeader + std::size_t{Le32(data + 4)});
  if (end < kRiffHeader) return frames;
  ForEachChunk(data + kRiffHeader, end - kRiffHeader,
               [&](const uint8_t* chunk, const uint8_t* payload, std::size_t payloadSize) {
                 if (!Named(chunk, "ANMF") || payloadSize < kFrameBoxBytes) return true;
                 AnimationFrame frame;
                 frame.left = static_cast<int32_t>(2 * Le24(payload));
                 frame.top = static_cast<int32_t>(2 * Le24(payload + 3));
                 frame.width = static_cast<int32_t>(1 + Le24(payload + 6));
                 frame.height = static_cast<int32_t>(1 + Le24(payload + 9));
                 FindPicture(payload + kFrameBoxBytes, payloadSize - kFrameBoxBytes, frame);
                 frames.push_back(frame);
                 return true;
               });
  return frames;
}

bool PictureFitsItsBox(const AnimationFrame& frame) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(frame.picture, frame.pictureSize, &features) != VP8_STATUS_OK) return false;
  return features.width == frame.width && features.height == frame.height;
}

VP8StatusCode PictureDataStatus(const AnimationFrame& frame) {
  if (IsLossy(frame)) {
    const int64_t blocks = int64_t{(frame.width + 15) / 16} * ((frame.height + 15) / 16);
    // Half a bit a block, less the two bytes the partition's reader may run past its end.
    const int64_t bits = 8 * static_cast<int64_t>(FirstPartitionSize(frame)) + 16;
    if (2 * bits < blocks) return VP8_STATUS_NOT_ENOUGH_DATA;
  }
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return VP8_STATUS_INVALID_PARAM;
  uint8_t pixel[4];
  config.options.use_threads = 0;
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA = {pixel, 4, sizeof pixel};
  const VP8StatusCode status = WebPDecode(frame.picture, frame.pictureSize, &config);
  WebPFreeDecBuffer(&config.output);
  // libwebp checks the output buffer only once it has read the bitstream's headers: a picture larger than
  // one pixel is refused then (INVALID_PARAM), before any of its pixels is decoded.
  return status == VP8_STATUS_INVALID_PARAM ? VP8_STATUS_OK : status;
}

int64_t CoveredArea(const std::vector<AnimationFrame>& frames) {
  // A sweep across the canvas: between two frame edges, the union is as tall as the covered length of the
  // frames that span that stretch.
  struct Edge {
    int64_t x, top, bottom;
    int delta;
  };
  std::vector<Edge> edges;
  std::vector<int64_t> ends;
  for (const AnimationFrame& frame : frames) {
    if (frame.width <= 0 || frame.height <= 0) continue;
    const int64_t bottom = int64_t{frame.top} + frame.height;
    edges.push_back({frame.left, frame.top, bottom, +1});
    edges.push_back({int64_t{frame.left} + frame.width, frame.top, bottom, -1});
    ends.push_back(frame.top);
    ends.push_back(bottom);
  }
  if (edges.empty()) return 0;
  std::sort(ends.begin(), ends.end());
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.x < b.x; });
  CoveredLength covered(std::move(ends));
  int64_t area = 0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (i > 0) area += covered.Length() * (edges[i].x - edges[i - 1].x);
    covered.Add(edges[i].top, edges[i].bottom, edges[i].delta);
  }
  return area;
}

}  // namespace fenmora
