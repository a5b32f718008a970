#include "app/test_services.hpp"

#include <cstdio>
#include <string>

namespace qm::app {

#ifdef QUILLMERE_TEST_BUILD
// Lets end-to-end tests see the navigation hooks and initialisation scripts at work before the
// real services use them: logs every navigation it is asked about, refuses any address whose
// path holds the marker "/__refused", and stamps every document before its own scripts run.
std::vector<shell::ServiceRegistration> test_services() {
  shell::ServiceRegistration probe;
  probe.name = "test-navigation-probe";
  probe.navigation_hook = [](const shell::WebviewRef& webview, std::string_view url) {
    std::fprintf(stderr, "[test] navigation asked (%s): %.*s\n", webview.window_label.c_str(),
                 static_cast<int>(url.size()), url.data());
    return url.find("/__refused") == std::string_view::npos;
  };
  probe.init_script = shell::InitScript{
      "window.__qmInitAt = window.__qmInitAt || performance.now(); "
      "window.__qmInitSawPageScript = !!window.__qmPageScriptRan;",
      false};
  return {probe};
}
#endif

}  // namespace qm::app
