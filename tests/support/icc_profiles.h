#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Colour profiles made with Little CMS, JPEG files that carry them, and the reference conversion to sRGB
// that the program's pixels are held to. All of it uses lcms2 and libjpeg directly, never the code under
// test.
namespace fenmora::test_support {

using Bytes = std::vector<uint8_t>;

// Matrix-shaper profiles as an ICC file stores them: sRGB itself; Display P3's primaries with sRGB's tone
// curve (an iPhone's photos); Adobe RGB (1998)'s primaries with gamma 2.2; a gray profile with gamma 2.2.
Bytes SrgbProfile();
Bytes P3LikeProfile();
Bytes AdobeLikeProfile();
Bytes GrayProfile();
// P3LikeProfile with its red primary moved a little: a profile of the same length with other bytes.
Bytes P3LikeProfileWithRedMoved();
// Ghostscript's default CMYK profile (Debian's libgs-common), a real printer profile with lookup tables.
Bytes CmykProfile();

// The profile with a private tag of `extra` bytes added: large enough to take several APP2 chunks.
Bytes Enlarged(const Bytes& profile, std::size_t extra);

// The file with `profile` embedded after its SOI and any APP0, in the APP2 "ICC_PROFILE" chunks that
// libjpeg's jpeg_write_icc_profile writes for it (as many as it takes); every other byte as it was.
Bytes WithIccProfile(const Bytes& jpeg, const Bytes& profile);

// The file's ICC chunks (its APP2 "ICC_PROFILE" segments, numbered from 0 in file order) edited: put in
// the given order, one repeated right after itself, or one's sequence number (its first byte after the
// name) replaced.
Bytes WithIccChunksInOrder(const Bytes& jpeg, const std::vector<int>& order);
Bytes WithIccChunkRepeated(const Bytes& jpeg, int chunk);
Bytes WithIccChunkNumber(const Bytes& jpeg, int chunk, uint8_t number);

// The profile with the size its header declares replaced.
Bytes WithDeclaredSize(const Bytes& profile, uint32_t size);

// The reference conversion: Little CMS's transform from `profile` to sRGB, relative colorimetric with black
// point compensation and no other flag, 8 bits a sample, applied to `count` pixels of `components` bytes
// (3 for RGB, 4 for CMYK, stored inverted when `inverted`). Throws std::runtime_error when lcms2 makes no
// transform from the profile.
Bytes ReferenceToSrgb(const Bytes& profile, int components, bool inverted, const uint8_t* pixels,
                      std::size_t count);

}  // namespace fenmora::test_support
