// Photos that carry a colour profile: the produced picture and the view's window are the reference Little
// CMS transform to sRGB of the point-sampled pixels; a profile that cannot be used, a gray photo and an 8-bit
// display leave every pixel and every saved byte as an untagged photo's.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/icc_profiles.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/reference_jpegs.h"
#include "workspace/pixels/stretch.h"
#include "workspace/workspace.h"

namespace fenmora {
namespace {

using test_support::Bytes;
using test_support::FixtureColours;
using test_support::JpegFixture;

constexpr const char* kModel = "Sony Ericsson z1010";  // 176 x 220: the 97 x 61 photos are enlarged

// The Adobe marker is on by default and matters for the four-component photos: with it the test
// treats their samples as inverted.
JpegFixture Photo(FixtureColours colours = FixtureColours::Rgb, bool adobeMarker = true) {
  JpegFixture f;
  f.width = 97;
  f.height = 61;
  f.colours = colours;
  f.adobeMarker = adobeMarker;
  return f;
}

// Takes the fixture by value, so the caller's photo stays untagged and can still serve for the
// comparison file.
Bytes Tagged(JpegFixture f, const Bytes& profile) {
  f.iccProfile = profile;
  return test_support::MakeJpeg(f);
}

// A profile too large for one APP2 chunk: libjpeg writes it in three.
Bytes ThreeChunkProfile() {
  // An APP2 segment has room for 65,519 profile bytes after its ICC header, so 140,000 splits into
  // 65,519 + 65,519 + 8,962.
  return test_support::Enlarged(test_support::P3LikeProfile(), 140'000);
}

Bytes Garbage(std::size_t size) {
  Bytes bytes(size);
  uint32_t state = 12345;
  // A fixed seed gives the same bytes on each run, and the unsigned state wraps without undefined
  // behaviour. The shift by 16 skips the low bits, which repeat quickly in such a generator.
  for (auto& b : bytes) b = static_cast<uint8_t>((state = state * 1103515245 + 12345) >> 16);
  return bytes;
}

// One case of the table. `tagged` makes the file under test from `photo`, and whether `reference`
// is set decides which result is expected. Both are functions, so profiles are built when a row
// runs and not when the table is filled.
struct Row {
  const char* description;
  JpegFixture photo;  // the photo as it would be untagged
  std::function<Bytes(const JpegFixture&)> tagged;
  // The profile the pixels must go through, or empty for "as the untagged photo".
  std::function<Bytes()> reference;
};

// The same profile is embedded in the file and handed to the reference transform.
Row Converted(const char* description, JpegFixture photo, std::function<Bytes()> profile) {
  return {description, photo, [profile](const JpegFixture& f) { return Tagged(f, profile()); }, profile};
}

Row AsUntagged(const char* description, JpegFixture photo, std::function<Bytes(const JpegFixture&)> tagged) {
  // The last {} is an empty std::function, which tests as false and so selects the comparison with
  // the untagged photo.
  return {description, photo, std::move(tagged), {}};
}

// A callable without parameters lands here and one taking a JpegFixture in the overload above,
// since std::function accepts only what it can call with its signature.
Row AsUntagged(const char* description, JpegFixture photo, std::function<Bytes()> profile) {
  return AsUntagged(description, photo, [profile](const JpegFixture& f) { return Tagged(f, profile()); });
}

const std::vector<Row>& Rows() {
  using namespace test_support;
  // Built on the first call and kept for the whole run, so the returned reference stays valid. The
  // size in the 4 MB row is just over the mark: 4 x 1,048,576 = 4,194,304.
  static const std::vector<Row> rows = {
      AsUntagged("untagged", Photo(), [](const JpegFixture& f) { return MakeJpeg(f); }),
      Converted("sRGB", Photo(), SrgbProfile),
      Converted("P3-like", Photo(), P3LikeProfile),
      Converted("Adobe-like", Photo(), AdobeLikeProfile),
      Converted("a profile over three chunks", Photo(), ThreeChunkProfile),
      {"three chunks out of order", Photo(),
       [](const JpegFixture& f) {
         // The third chunk comes first in the file. The numbers inside the chunks, not their
         // positions, must decide how the profile is joined, so this row still expects a
         // conversion.
         return WithIccChunksInOrder(Tagged(f, ThreeChunkProfile()), {2, 0, 1});
       },
       ThreeChunkProfile},
      AsUntagged("a chunk missing", Photo(),
                 [](const JpegFixture& f) {
                   // Drops the middle chunk; the two that remain must not be used as a shorter
                   // profile.
                   return WithIccChunksInOrder(Tagged(f, ThreeChunkProfile()), {0, 2});
                 }),
      AsUntagged(
          "a chunk twice", Photo(),
          [](const JpegFixture& f) { return WithIccChunkRepeated(Tagged(f, ThreeChunkProfile()), 1); }),
      AsUntagged(
          "a chunk numbered past the count", Photo(),
          [](const JpegFixture& f) { return WithIccChunkNumber(Tagged(f, ThreeChunkProfile()), 2, 4); }),
      AsUntagged("a truncated profile", Photo(),
                 [] {
                   // Kept in a named variable so that both iterators below belong to the same
                   // vector.
                   const Bytes p3 = P3LikeProfile();
                   return Bytes(p3.begin(), p3.begin() + static_cast<long>(p3.size() / 2));
                 }),
      AsUntagged("a garbage profile", Photo(), [] { return Garbage(600); }),
      AsUntagged("a profile over 4 MB", Photo(), [] { return Enlarged(P3LikeProfile(), 4'200'000); }),
      AsUntagged("a gray profile on a colour photo", Photo(), GrayProfile),
      AsUntagged("gray with a gray profile", Photo(FixtureColours::Gray), GrayProfile),
      AsUntagged("gray with an RGB profile", Photo(FixtureColours::Gray), P3LikeProfile),
      // Gamma 2.2 instead of sRGB's curve: taken as RGB, it would change grays too.
      AsUntagged("gray with a gamma 2.2 RGB profile", Photo(FixtureColours::Gray), AdobeLikeProfile),
      Converted("Adobe's inverted CMYK with a CMYK profile", Photo(FixtureColours::Cmyk), CmykProfile),
      Converted("plain YCCK with a CMYK profile", Photo(FixtureColours::Ycck, false), CmykProfile),
      AsUntagged("CMYK with an RGB profile", Photo(FixtureColours::Cmyk), P3LikeProfile),
  };
  return rows;
}

struct Outcome {
  Raster view;  // the window DrawViewWindow gives for the whole photo
  Raster produced;
  Bytes saved;
};

// Runs the whole workspace path in its required order: load, transform, save. The results are held
// in the Outcome, because the workspace and the directory end with this function.
Outcome LoadTransformSave(const Bytes& photo, int displayDepth) {
  test_support::TempDir dir;
  test_support::WriteBytes(dir.File("photo.jpg"), photo);
  Workspace workspace(displayDepth);
  workspace.LoadPicture(dir.File("photo.jpg"));
  workspace.TransformPicture(kModel);
  workspace.SaveProducedPicture(dir.File("phone.jpg"));
  const Raster& bitmap = workspace.ViewBitmap();
  // The view raster has the bitmap's own size, so the window is drawn one to one and can be
  // compared without any scaling.
  Outcome outcome{Raster(bitmap.Width(), bitmap.Height()), workspace.ProducedRaster(),
                  test_support::ReadBytes(dir.File("phone.jpg"))};
  workspace.DrawViewWindow(outcome.view, {0, 0, bitmap.Width(), bitmap.Height()});
  return outcome;
}

// The raster of `width` x `height` whose pixel (x, y) is `pixels`' pixel (columns[x], rows[y]), each
// converted to sRGB through `profile` by the reference transform.
Raster Reference(const test_support::Pixels& pixels, const Bytes& profile, bool inverted,
                 const std::vector<int32_t>& columns, const std::vector<int32_t>& rows) {
  Raster raster(static_cast<int32_t>(columns.size()), static_cast<int32_t>(rows.size()));
  Bytes sampled;
  for (const int32_t y : rows) {
    for (const int32_t x : columns) {
      // Samples are interleaved, so pixel (3, 2) of a 97 wide photo with 3 components starts at (2
      // x 97 + 3) x 3 = 591. The cast makes the product std::size_t before it can grow.
      const auto* p = pixels.samples.data() + (std::size_t(y) * pixels.width + x) * pixels.components;
      sampled.insert(sampled.end(), p, p + pixels.components);
    }
  }
  const Bytes converted = test_support::ReferenceToSrgb(profile, pixels.components, inverted, sampled.data(),
                                                        columns.size() * rows.size());
  // The converted pixels form one run without gaps, so BytesPerLine() serves as the source step
  // only while a raster line is exactly three bytes a pixel with no padding.
  for (int32_t y = 0; y < raster.Height(); ++y)
    std::copy_n(converted.data() + raster.BytesPerLine() * y, raster.BytesPerLine(),
                raster.MutableScanLine(y));
  return raster;
}

std::vector<int32_t> Identity(int32_t count) {
  // With equal counts each index is its own nearest one, giving 0 to count - 1.
  return NearestIndices(count, count);
}

// Compares colours and not stored bytes, so palette rasters with differently ordered entries can
// still match. Sizes are checked first, which keeps the loop inside both rasters.
bool SamePixels(const Raster& a, const Raster& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int32_t y = 0; y < a.Height(); ++y) {
    for (int32_t x = 0; x < a.Width(); ++x) {
      if (!(a.PixelColour(x, y) == b.PixelColour(x, y))) return false;
    }
  }
  return true;
}

TEST(PhotoColours, TaggedPhotosGiveTheReferenceTransformOfTheSampledPixelsOrTheUntaggedPhotosBytes) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.description);
    const Bytes untaggedFile = test_support::MakeJpeg(row.photo);
    const Bytes taggedFile = row.tagged(row.photo);
    const Outcome untagged = LoadTransformSave(untaggedFile, 24);
    const Outcome tagged = LoadTransformSave(taggedFile, 24);
    if (!row.reference) {
      EXPECT_TRUE(SamePixels(tagged.view, untagged.view));
      EXPECT_TRUE(SamePixels(tagged.produced, untagged.produced));
      // Equal files also show that the profile itself is not carried over into the saved picture.
      EXPECT_EQ(tagged.saved, untagged.saved);
    } else {
      // Decoded from the tagged file directly with libjpeg, so the expected pixels do not depend
      // on the workspace's own decoding.
      const test_support::Pixels decoded = test_support::DecodeWithLibjpeg(taggedFile);
      // The colour test is needed because Photo sets the Adobe marker on RGB photos too, and those
      // are not inverted.
      const bool inverted = row.photo.colours != FixtureColours::Rgb && row.photo.adobeMarker;
      const Bytes profile = row.reference();
      // The dimensions come from the produced raster, so this checks sampling and colours but not
      // the size that the transform chose.
      const Raster produced =
          Reference(decoded, profile, inverted, NearestIndices(tagged.produced.Width(), decoded.width),
                    NearestIndices(tagged.produced.Height(), decoded.height));
      EXPECT_TRUE(SamePixels(tagged.produced, produced));
      // The view is not scaled, so its reference takes each decoded pixel once.
      EXPECT_TRUE(SamePixels(tagged.view, Reference(decoded, profile, inverted, Identity(decoded.width),
                                                    Identity(decoded.height))));
    }
    // On a display of 8 bits or fewer nothing changes.
    EXPECT_EQ(LoadTransformSave(taggedFile, 8).saved, LoadTransformSave(untaggedFile, 8).saved);
  }
}

}  // namespace
}  // namespace fenmora
