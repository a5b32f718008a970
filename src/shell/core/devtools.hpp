#pragma once
#include "config/window_settings.hpp"

namespace qm::shell::core {

// Whether a webview's settings allow developer tools: as the window's configuration says; when
// it says nothing, off in the shipped build and on in the test build, where developers inspect
// the pages under test.
inline bool devtools_enabled(const config::WindowSettings& w) {
#ifdef QUILLMERE_TEST_BUILD
  return w.devtools.value_or(true);
#else
  return w.devtools.value_or(false);
#endif
}

}  // namespace qm::shell::core
