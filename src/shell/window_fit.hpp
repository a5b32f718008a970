#pragma once
// How big a new window is on a work area smaller than the window wants.
namespace qm::shell {

struct Extent {
  int width = 0;
  int height = 0;
};

struct FittedSize {
  Extent size;     // the window's first size
  Extent minimum;  // its minimum-size hint: the configured minimum, or the screen when smaller
};

// The wanted size, shrunk to the work area but never below the minimum unless the screen itself
// is smaller.
FittedSize fit_window(Extent wanted, Extent minimum, Extent work_area, Extent screen);

}  // namespace qm::shell
