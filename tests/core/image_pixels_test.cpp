// Pixels as native image handles take them: resized to an icon's size without dark fringes,
// and in the blue-first orders of 32-bit bitmaps.
#include <gtest/gtest.h>

#include "shell/core/image_pixels.hpp"

namespace qm::shell::core {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ImagePixels, ResizingAveragesCoveredPixelsByTheirAlpha) {
  struct Case {
    const char* what;
    RgbaImage from;
    std::uint32_t width, height;
    Bytes want;
  };
  const Case cases[] = {
      {"same size: unchanged", {1, 1, {1, 2, 3, 4}}, 1, 1, {1, 2, 3, 4}},
      // A transparent pixel lends no colour: no dark or green edge around a drawing.
      {"2x2 to 1x1",
       {2, 2, {200, 0, 0, 255, 0, 255, 0, 0, 200, 0, 0, 255, 0, 0, 0, 0}},
       1,
       1,
       {200, 0, 0, 128}},
      {"all transparent", {2, 1, {9, 9, 9, 0, 7, 7, 7, 0}}, 1, 1, {0, 0, 0, 0}},
      {"1x1 to 2x2: the nearest pixel",
       {1, 1, {10, 20, 30, 40}},
       2,
       2,
       {10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40}},
      {"3x1 to 2x1: each takes the pixels it covers",
       {3, 1, {30, 0, 0, 255, 60, 0, 0, 255, 90, 0, 0, 255}},
       2,
       1,
       {30, 0, 0, 255, 75, 0, 0, 255}},
      {"empty: transparent", {0, 0, {}}, 1, 1, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const RgbaImage out = resized(c.from, c.width, c.height);
    EXPECT_EQ(out.width, c.width) << c.what;
    EXPECT_EQ(out.height, c.height) << c.what;
    EXPECT_EQ(out.rgba, c.want) << c.what;
  }
}

TEST(ImagePixels, BitmapsAreBlueFirstStraightOrPremultiplied) {
  const RgbaImage image{2, 1, {200, 100, 50, 128, 1, 2, 3, 255}};
  EXPECT_EQ(bgra_straight(image), (Bytes{50, 100, 200, 128, 3, 2, 1, 255}));
  EXPECT_EQ(bgra_premultiplied(image), (Bytes{25, 50, 100, 128, 3, 2, 1, 255}));
}

}  // namespace
}  // namespace qm::shell::core
