// A transform is kept for the profile it was made from: a photo whose profile was met before gets the very
// same transform, which converts exactly as a fresh one, and another profile never gets it.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/icc_profiles.h"
#include "workspace/colour/colour_transform.h"

namespace fenmora {
namespace {

TEST(RecentTransforms, TheSameProfileGivesTheSameTransformAndOthersTheirOwn) {
  const EmbeddedProfile p3{test_support::P3LikeProfile(), ColourKind::Rgb};
  const EmbeddedProfile adobe{test_support::AdobeLikeProfile(), ColourKind::Rgb};
  const EmbeddedProfile srgb{test_support::SrgbProfile(), ColourKind::Rgb};
  const auto first = ColourTransform::ToSrgb(p3);
  ASSERT_TRUE(first);
  EXPECT_EQ(ColourTransform::ToSrgb(p3), first);
  const auto other = ColourTransform::ToSrgb(adobe);
  ASSERT_TRUE(other);
  EXPECT_NE(other, first);
  EXPECT_NE(ColourTransform::ToSrgb(srgb), first);

  // The kept transform converts as the reference transform made afresh for the profile.
  std::vector<uint8_t> pixels;
  for (int i = 0; i < 256; ++i) pixels.insert(pixels.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
  std::vector<uint8_t> converted(pixels.size());
  ColourTransform::ToSrgb(p3)->ConvertPixels(pixels.data(), converted.data(), 256);
  EXPECT_EQ(converted, test_support::ReferenceToSrgb(p3.bytes, 3, false, pixels.data(), 256));

  // Gray pixels and a profile of another kind keep the decoded colours, whatever was kept before.
  EXPECT_FALSE(ColourTransform::ToSrgb({p3.bytes, ColourKind::Gray}));
  EXPECT_FALSE(ColourTransform::ToSrgb({p3.bytes, ColourKind::Cmyk}));
}

// Profiles that differ in one primary only, stored in the same number of bytes: each gets its own transform.
TEST(RecentTransforms, ProfilesOfOneLengthDifferingInAPrimaryGetTheirOwnTransforms) {
  const EmbeddedProfile p3{test_support::P3LikeProfile(), ColourKind::Rgb};
  const EmbeddedProfile moved{test_support::P3LikeProfileWithRedMoved(), ColourKind::Rgb};
  ASSERT_EQ(moved.bytes.size(), p3.bytes.size());
  const auto first = ColourTransform::ToSrgb(p3);
  const auto second = ColourTransform::ToSrgb(moved);
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);

  std::vector<uint8_t> pixels;
  for (int i = 0; i < 256; ++i) pixels.insert(pixels.end(), {uint8_t(i), uint8_t(i / 3), uint8_t(255 - i)});
  std::vector<uint8_t> converted(pixels.size());
  second->ConvertPixels(pixels.data(), converted.data(), 256);
  const std::vector<uint8_t> reference =
      test_support::ReferenceToSrgb(moved.bytes, 3, false, pixels.data(), 256);
  EXPECT_EQ(converted, reference);
  EXPECT_NE(reference, test_support::ReferenceToSrgb(p3.bytes, 3, false, pixels.data(), 256));
}

}  // namespace
}  // namespace fenmora
