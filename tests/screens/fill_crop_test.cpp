#include "screens/fill_crop.h"

#include <gtest/gtest.h>

namespace fenmora {
namespace {

TEST(FillCrop, TakesTheLargestCentredPartWithTheScreensShape) {
  const struct {
    const char* why;
    int32_t width, height;
    ScreenBox screen;
    CropRect crop;  // left, top, width, height
  } cases[] = {
      {"landscape photo, portrait screen: 2241.5 rounds up", 5312, 2988, {240, 320}, {1535, 0, 2241, 2988}},
      {"portrait photo, landscape screen", 2988, 5312, {320, 240}, {0, 1535, 2988, 2241}},
      {"exactly the screen's shape: all of it", 480, 640, {240, 320}, {0, 0, 480, 640}},
      {"same size as the screen", 176, 220, {176, 220}, {0, 0, 176, 220}},
      {"a half rounds up", 10, 3, {1, 2}, {4, 0, 2, 3}},
      // 2044·80 = 1619·101 + 1 and 2097·80 = 1661·101 − 1: a hair off the shape keeps the whole photo.
      {"W·h = H·w + 1", 2044, 1619, {101, 80}, {0, 0, 2044, 1619}},
      {"W·h = H·w − 1", 2097, 1661, {101, 80}, {0, 0, 2097, 1661}},
      {"smaller than the screen: enlarged from its middle", 10, 10, {240, 320}, {1, 0, 8, 10}},
      {"1 x 1 photo", 1, 1, {240, 320}, {0, 0, 1, 1}},
      {"1 x 1 photo and screen", 1, 1, {1, 1}, {0, 0, 1, 1}},
      {"a side under half a pixel becomes 1", 1000, 1, {1, 8192}, {499, 0, 1, 1}},
      {"a thin photo, a wide screen", 1, 1000, {240, 320}, {0, 499, 1, 1}},
      {"largest photo, widest screen", 65535, 65535, {8192, 1}, {0, 32763, 65535, 8}},
      {"largest photo, nearly square screen", 65535, 65534, {8192, 8191}, {0, 3, 65535, 65527}},
      {"largest photo, tallest screen", 65535, 1, {1, 8192}, {32767, 0, 1, 1}},
      // 65535·65534 is past 32 bits.
      {"products past 32 bits", 65535, 65535, {65535, 65534}, {0, 0, 65535, 65534}},
      {"an empty photo", 0, 0, {240, 320}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const CropRect crop = FillCrop(c.width, c.height, c.screen);
    EXPECT_EQ(crop, c.crop) << crop.left << "," << crop.top << " " << crop.width << "x" << crop.height;
  }
}

}  // namespace
}  // namespace fenmora
