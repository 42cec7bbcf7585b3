/*
 * Builds ICC profiles with lcms2, embeds them in JPEG files and damages the result in controlled
 * ways. A profile is held as an owning handle while it is made and leaves as plain bytes through
 * Saved. The JPEG editors find the ICC segments with IccChunks, treat them as one unbroken run of
 * bytes, and splice a changed run between the untouched bytes before and after it. ReferenceToSrgb
 * turns profile bytes back into an lcms2 profile to convert pixels.
 */
#include "tests/support/icc_profiles.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include <lcms2.h>

#include "tests/support/bad_jpegs.h"
#include "tests/support/jpeg_compressor.h"

namespace fenmora::test_support {
namespace {

struct ProfileCloser {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// Takes ownership only after the null check, so a failed lcms2 call shows as an exception at the
// point where it happened.
Profile Checked(cmsHPROFILE profile) {
  if (!profile) throw std::runtime_error("lcms2 made no profile");
  return Profile(profile);
}

// The first call has no buffer and only reports the size needed; the second fills a buffer of that
// size. The bytes do not depend on the profile, which may be closed afterwards.
Bytes Saved(const Profile& profile) {
  cmsUInt32Number size = 0;
  if (!cmsSaveProfileToMem(profile.get(), nullptr, &size)) throw std::runtime_error("cannot save profile");
  Bytes bytes(size);
  if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size))
    throw std::runtime_error("cannot save profile");
  return bytes;
}

constexpr cmsCIExyY kD65{0.3127, 0.3290, 1.0};

// Takes over `curve` and frees it. That may happen before saving because the profile keeps its own
// copy. One curve serves red, green and blue, so grays stay neutral.
Bytes MatrixProfile(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve) {
  cmsToneCurve* curves[3] = {curve, curve, curve};
  Profile profile = Checked(cmsCreateRGBProfile(&kD65, &primaries, curves));
  cmsFreeToneCurve(curve);
  return Saved(profile);
}

cmsToneCurve* SrgbCurve() {
  // lcms2's type 4 curve takes g, a, b, c, d: (a*x + b)^g from d upwards and c*x below it. At x =
  // 0.04045 the linear part gives about 0.00313, where the two pieces meet.
  const double parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  return cmsBuildParametricToneCurve(nullptr, 4, parameters);
}

bool IsIccChunk(const Bytes& jpeg, const Segment& s) {
  static const char kName[] = "ICC_PROFILE";  // with its terminating zero
  // The length test comes first, so that memcmp never reads past a segment shorter than the 12
  // bytes of the name.
  return s.marker == 0xE2 && s.end >= s.Payload() + sizeof kName &&
         std::memcmp(jpeg.data() + s.Payload(), kName, sizeof kName) == 0;
}

// Returns the chunks in file order, at least one. They must touch each other, since callers
// replace or copy everything from the first chunk's begin to the last one's end; a foreign segment
// in between would be lost or carried along.
std::vector<Segment> IccChunks(const Bytes& jpeg) {
  std::vector<Segment> chunks;
  for (const Segment& s : Segments(jpeg)) {
    if (IsIccChunk(jpeg, s)) chunks.push_back(s);
  }
  if (chunks.empty()) throw std::runtime_error("no ICC chunk");
  for (std::size_t i = 1; i < chunks.size(); ++i) {
    if (chunks[i].begin != chunks[i - 1].end) throw std::runtime_error("ICC chunks apart");
  }
  return chunks;
}

// The file with its run of ICC chunks replaced by the given chunks' bytes.
Bytes WithChunks(const Bytes& jpeg, const std::vector<Segment>& chunks, const std::vector<Segment>& run) {
  // All offsets, those of `chunks` included, refer to `jpeg`, so the result is put together from
  // the unedited file and no offset shifts on the way.
  Bytes bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(run.front().begin));
  for (const Segment& s : chunks)
    bytes.insert(bytes.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(s.begin),
                 jpeg.begin() + static_cast<std::ptrdiff_t>(s.end));
  bytes.insert(bytes.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(run.back().end), jpeg.end());
  return bytes;
}

}  // namespace

Bytes SrgbProfile() {
  return Saved(Checked(cmsCreate_sRGBProfile()));
}

Bytes P3LikeProfile() {
  return MatrixProfile({{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}}, SrgbCurve());
}

Bytes P3LikeProfileWithRedMoved() {
  return MatrixProfile({{0.670, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}}, SrgbCurve());
}

Bytes AdobeLikeProfile() {
  // This gamma is 563/256, which the fixed-point numbers of an ICC file hold exactly.
  return MatrixProfile({{0.640, 0.330, 1.0}, {0.210, 0.710, 1.0}, {0.150, 0.060, 1.0}},
                       cmsBuildGamma(nullptr, 2.19921875));
}

Bytes GrayProfile() {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  Profile profile = Checked(cmsCreateGrayProfile(&kD65, curve));
  cmsFreeToneCurve(curve);
  return Saved(profile);
}

Bytes CmykProfile() {
  const std::string path = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path + " (Debian's libgs-common)");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes Enlarged(const Bytes& profile, std::size_t extra) {
  Profile opened =
      Checked(cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
  Bytes filler(extra);
  // The filler runs 0, 7, 14 and so on modulo 256 (index 37 gives 259, stored as 3), so
  // neighbouring bytes differ and a misplaced piece is likely to show.
  for (std::size_t i = 0; i < extra; ++i) filler[i] = static_cast<uint8_t>(i * 7);
  const auto privateTag = static_cast<cmsTagSignature>(0x7a7a7a7a);  // 'zzzz'
  // Written raw, the tag needs no type that lcms2 knows. Saving afterwards lays the profile out
  // again with a matching tag table and size.
  if (!cmsWriteRawTag(opened.get(), privateTag, filler.data(), static_cast<cmsUInt32Number>(extra)))
    throw std::runtime_error("cannot add a tag");
  return Saved(opened);
}

Bytes WithIccProfile(const Bytes& jpeg, const Bytes& profile) {
  // libjpeg writes the chunks into a one-pixel file; they go into the photo after its SOI and any APP0, so
  // that nothing else in the photo changes.
  JpegCompressor carrier;
  carrier.cinfo.image_width = carrier.cinfo.image_height = 1;
  carrier.cinfo.input_components = 3;
  carrier.cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&carrier.cinfo);
  jpeg_start_compress(&carrier.cinfo, TRUE);
  // libjpeg accepts markers only between jpeg_start_compress and the first scanline.
  jpeg_write_icc_profile(&carrier.cinfo, profile.data(), static_cast<unsigned>(profile.size()));
  uint8_t pixel[3] = {};
  JSAMPROW row = pixel;
  jpeg_write_scanlines(&carrier.cinfo, &row, 1);
  jpeg_finish_compress(&carrier.cinfo);
  const Bytes carried = carrier.Bytes();
  const auto chunks = IccChunks(carried);
  // Just past the two-byte SOI. An APP0 moves the place behind itself: a plain JFIF one takes 18
  // bytes, so the chunks go in at 20.
  std::size_t at = 2;
  for (const Segment& s : Segments(jpeg)) {
    if (s.marker == 0xE0) at = s.end;
  }
  Bytes bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(at));
  bytes.insert(bytes.end(), carried.begin() + static_cast<std::ptrdiff_t>(chunks.front().begin),
               carried.begin() + static_cast<std::ptrdiff_t>(chunks.back().end));
  bytes.insert(bytes.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at), jpeg.end());
  return bytes;
}

// `order` need not be a permutation: {1, 0} puts the second chunk first and leaves out any others,
// and an empty list removes them all. An index outside the run throws std::out_of_range.
Bytes WithIccChunksInOrder(const Bytes& jpeg, const std::vector<int>& order) {
  const auto chunks = IccChunks(jpeg);
  std::vector<Segment> ordered;
  for (const int i : order) ordered.push_back(chunks.at(static_cast<std::size_t>(i)));
  return WithChunks(jpeg, ordered, chunks);
}

Bytes WithIccChunkRepeated(const Bytes& jpeg, int chunk) {
  auto chunks = IccChunks(jpeg);
  // The run as it stands in the file is kept apart, because WithChunks needs its true bounds after
  // `chunks` has grown.
  const auto run = chunks;
  chunks.insert(chunks.begin() + chunk, chunks.at(static_cast<std::size_t>(chunk)));
  return WithChunks(jpeg, chunks, run);
}

Bytes WithIccChunkNumber(const Bytes& jpeg, int chunk, uint8_t number) {
  Bytes bytes = jpeg;
  // The 12 bytes skipped are the name with its zero. `chunk` counts from 0, while the numbers
  // stored in a file start at 1; the chunk count in the next byte stays as it was.
  bytes.at(IccChunks(jpeg).at(static_cast<std::size_t>(chunk)).Payload() + 12) = number;
  return bytes;
}

// The size is the header's first four bytes, big-endian: 0x00012345 is stored as 00 01 23 45. The
// data keeps its real length, so the two can disagree.
Bytes WithDeclaredSize(const Bytes& profile, uint32_t size) {
  Bytes bytes = profile;
  for (int i = 0; i < 4; ++i)
    bytes.at(static_cast<std::size_t>(i)) = static_cast<uint8_t>(size >> (24 - 8 * i));
  return bytes;
}

Bytes ReferenceToSrgb(const Bytes& profile, int components, bool inverted, const uint8_t* pixels,
                      std::size_t count) {
  Profile source =
      Checked(cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
  Profile srgb = Checked(cmsCreate_sRGBProfile());
  // `inverted` matters for CMYK only; the reversed format reads 255 as no ink. Any component count
  // other than 3 is taken as CMYK.
  const cmsUInt32Number input = components == 3 ? TYPE_RGB_8 : (inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8);
  cmsHTRANSFORM transform = cmsCreateTransform(source.get(), input, srgb.get(), TYPE_RGB_8,
                                               INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION);
  if (!transform) throw std::runtime_error("lcms2 made no transform");
  Bytes out(count * 3);
  cmsDoTransform(transform, pixels, out.data(), static_cast<cmsUInt32Number>(count));
  cmsDeleteTransform(transform);
  return out;
}

}  // namespace fenmora::test_support
