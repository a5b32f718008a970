#pragma once
// The main window's settings as the shell ships them on Windows.
#include "config/window_settings.hpp"

namespace qm::windows_test {

inline config::WindowSettings main_window() {
  config::WindowSettings s;
  s.label = "main";
  s.title = "Quillmere";
  s.center = true;
  s.width = 1280;
  s.height = 820;
  s.min_width = 1100;
  s.min_height = 720;
  return s;
}

}  // namespace qm::windows_test
