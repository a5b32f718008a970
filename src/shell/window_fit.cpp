/*
 * Sizes a new window as the wanted size clipped to the work area and then raised to a floor, where
 * the floor is the configured minimum capped by the screen.
 */
#include "shell/window_fit.hpp"

#include <algorithm>

namespace qm::shell {

FittedSize fit_window(Extent wanted, Extent minimum, Extent work_area, Extent screen) {
  const Extent floor{std::min(minimum.width, screen.width),
                     std::min(minimum.height, screen.height)};
  // For example, wanted 1200, work area 900, minimum 1000 and screen 1400 give min(1200, 900) =
  // 900, raised to the floor of 1000.
  return {{std::max(std::min(wanted.width, work_area.width), floor.width),
           std::max(std::min(wanted.height, work_area.height), floor.height)},
          floor};
}

}  // namespace qm::shell
