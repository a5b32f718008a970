/*
 * Checks fit_window, which turns a wanted size and a minimum into a window size and a minimum-size
 * hint for a monitor with the given work area and screen size.
 */
#include "shell/window_fit.hpp"

#include <gtest/gtest.h>

namespace qm::shell {
namespace {

TEST(WindowFit, ShrinksToTheWorkAreaButNotBelowTheMinimumUnlessTheScreenIsSmaller) {
  const Extent wanted{1280, 820};
  const Extent minimum{1100, 720};
  struct Case {
    Extent work, screen, size, hint;
  };
  // Worked case: a 1024x700 work area is below the 1100x720 minimum, so the window keeps the
  // minimum and overhangs the work area. Only a 1024x600 screen below the minimum brings both size
  // and hint down, and then to the screen rather than the 1024x570 work area.
  const Case cases[] = {
      {{1920, 1040}, {1920, 1080}, {1280, 820}, {1100, 720}},  // room enough
      {{1280, 820}, {1280, 820}, {1280, 820}, {1100, 720}},    // exactly enough
      {{1200, 760}, {1280, 800}, {1200, 760}, {1100, 720}},    // fits between minimum and wish
      {{1024, 700}, {1280, 800}, {1100, 720}, {1100, 720}},    // work area below the minimum
      {{1024, 570}, {1024, 600}, {1024, 600}, {1024, 600}},    // the screen is below it
  };
  for (const Case& c : cases) {
    const FittedSize f = fit_window(wanted, minimum, c.work, c.screen);
    EXPECT_EQ(f.size.width, c.size.width) << c.work.width << "x" << c.work.height;
    EXPECT_EQ(f.size.height, c.size.height) << c.work.width << "x" << c.work.height;
    EXPECT_EQ(f.minimum.width, c.hint.width) << c.work.width << "x" << c.work.height;
    EXPECT_EQ(f.minimum.height, c.hint.height) << c.work.width << "x" << c.work.height;
  }
}

}  // namespace
}  // namespace qm::shell
