#include "workspace/colour/colour_transform.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <lcms2.h>

namespace fenmora {
namespace {

struct ProfileCloser {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// Only profiles that describe a device or a colour space can be a photo's source; device links, abstract
// and named-colour profiles cannot.
bool DescribesPixels(cmsHPROFILE profile) {
  switch (cmsGetDeviceClass(profile)) {
    case cmsSigInputClass:
    case cmsSigDisplayClass:
    case cmsSigOutputClass:
    case cmsSigColorSpaceClass:
      return true;
    default:
      return false;
  }
}

// The transforms made last, by the profile they were made from. Photos from one camera or phone carry the
// same profile (every iPhone photo the same Display P3), and building a transform costs milliseconds, more
// than converting a picture and a view window; the same profile gives the same transform, so keeping a few
// built ones changes no pixel. A profile that gave no transform is kept as well, so that it is not parsed
// again.
class RecentTransforms {
 public:
  using Transform = std::shared_ptr<const ColourTransform>;

  template <typename Make>
  Transform Find(const EmbeddedProfile& profile, Make make) {
    {
      std::lock_guard lock(mutex_);
      for (const Entry& entry : entries_) {
        if (entry.kind == profile.kind && entry.bytes == profile.bytes) return entry.transform;
      }
    }
    // Made outside the lock: two threads that meet a new profile at once both build it, which is harmless.
    Transform transform = make();
    std::lock_guard lock(mutex_);
    entries_.push_front({profile.bytes, profile.kind, transform});
    if (entries_.size() > kKept) entries_.pop_back();
    return transform;
  }

 private:
  static constexpr std::size_t kKept = 4;
  struct Entry {
    std::vector<uint8_t> bytes;
    ColourKind kind;
    Transform transform;
  };
  std::mutex mutex_;
  std::deque<Entry> entries_;
};

}  // namespace

std::shared_ptr<const ColourTransform> ColourTransform::ToSrgb(const EmbeddedProfile& profile) {
  if (profile.bytes.empty() || profile.bytes.size() > kMaxProfileBytes || profile.kind == ColourKind::Gray)
    return nullptr;
  static RecentTransforms recent;
  return recent.Find(profile, [&] { return Build(profile); });
}

std::shared_ptr<const ColourTransform> ColourTransform::Build(const EmbeddedProfile& profile) {
  const bool rgb = profile.kind == ColourKind::Rgb;
  const Profile source(
      cmsOpenProfileFromMem(profile.bytes.data(), static_cast<cmsUInt32Number>(profile.bytes.size())));
  if (!source || !DescribesPixels(source.get())) return nullptr;
  if (cmsGetColorSpace(source.get()) != (rgb ? cmsSigRgbData : cmsSigCmykData)) return nullptr;
  const Profile srgb(cmsCreate_sRGBProfile());
  if (!srgb) return nullptr;
  const cmsUInt32Number input =
      rgb ? TYPE_RGB_8 : (profile.kind == ColourKind::InvertedCmyk ? TYPE_CMYK_8_REV : TYPE_CMYK_8);
  cmsHTRANSFORM transform = cmsCreateTransform(source.get(), input, srgb.get(), TYPE_RGB_8,
                                               INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION);
  if (!transform) return nullptr;
  std::unique_ptr<ColourTransform> owner;
  try {
    owner.reset(new ColourTransform(transform, rgb ? 3 : 4));
  } catch (...) {
    cmsDeleteTransform(transform);  // once made, the object owns it
    throw;
  }
  return std::shared_ptr<const ColourTransform>(std::move(owner));
}

ColourTransform::~ColourTransform() {
  cmsDeleteTransform(handle_);
}

void ColourTransform::ConvertPixels(const uint8_t* in, uint8_t* out, std::size_t count) const {
  // Little CMS converts in place only where a pixel is as large going in as coming out; a CMYK row converted
  // into itself goes through a small buffer, a run of pixels at a time.
  if (in != out || inputBytes_ == 3) {
    cmsDoTransform(handle_, in, out, static_cast<cmsUInt32Number>(count));
    return;
  }
  constexpr std::size_t kRun = 256;
  uint8_t converted[kRun * 3];
  for (std::size_t done = 0; done < count; done += kRun) {
    const std::size_t run = std::min(kRun, count - done);
    cmsDoTransform(handle_, in + done * 4, converted, static_cast<cmsUInt32Number>(run));
    // The run's output ends where its input ended at the latest, so no pixel still to be read is written.
    std::memcpy(out + done * 3, converted, run * 3);
  }
}

void ColourTransform::ConvertRect(Raster& raster, Rect rect) const {
  if (inputBytes_ != 3 || raster.Format() != PixelFormat::Rgb24) return;
  const int32_t left = std::max(rect.left, 0), top = std::max(rect.top, 0);
  const int32_t right = std::min(rect.right, raster.Width()), bottom = std::min(rect.bottom, raster.Height());
  if (left >= right || top >= bottom) return;
  const auto width = static_cast<std::size_t>(right - left);
  const std::size_t stride = raster.BytesPerLine();
  // One writing access first: it makes the pixels the raster's own, so the rows can then be reached directly.
  uint8_t* const first = raster.MutableScanLine(top) + std::size_t(left) * 3;
  const auto convertRows = [&](int32_t from, int32_t to) {
    for (int32_t y = from; y < to; ++y) {
      uint8_t* row = first + std::size_t(y - top) * stride;
      ConvertPixels(row, row, width);
    }
  };
  // Each pixel is converted on its own, so which thread converts it changes nothing. A rectangle as large as
  // the view's window is converted by two threads where there are two processors: scrolling converts the
  // whole window at every step.
  constexpr std::size_t kSplitPixels = 64 * 1024;
  const int32_t middle = top + (bottom - top) / 2;
  if (width * std::size_t(bottom - top) >= kSplitPixels && std::thread::hardware_concurrency() >= 2) {
    try {
      std::jthread lower([&] { convertRows(middle, bottom); });
      convertRows(top, middle);
      return;
    } catch (const std::system_error&) {
      // No thread to be had: the one there is does it all.
    }
  }
  convertRows(top, bottom);
}

}  // namespace fenmora
