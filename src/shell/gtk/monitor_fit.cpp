/*
 * Picks the monitor under the pointer and passes its work area and full size, with the wanted and
 * minimum sizes, to fit_window; with no display, seat or monitor it returns the wanted and minimum
 * sizes unchanged.
 */
#include "shell/gtk/monitor_fit.hpp"

namespace qm::shell::gtk {

FittedSize fit_to_monitor(const config::WindowSettings& s) {
  const Extent wanted{static_cast<int>(s.width), static_cast<int>(s.height)};
  // A missing minimum counts as 0.
  const Extent minimum{static_cast<int>(s.min_width.value_or(0)),
                       static_cast<int>(s.min_height.value_or(0))};
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = nullptr;
  if (GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr) {
    int x = 0, y = 0;
    gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    monitor = gdk_display_get_monitor_at_point(display, x, y);
  }
  if (!monitor) return {wanted, minimum};
  GdkRectangle work{}, screen{};
  gdk_monitor_get_workarea(monitor, &work);
  gdk_monitor_get_geometry(monitor, &screen);
  return fit_window(wanted, minimum, {work.width, work.height}, {screen.width, screen.height});
}

}  // namespace qm::shell::gtk
