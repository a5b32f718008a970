#include "app/test_services.hpp"

#include <string>

namespace qm::app {

#ifdef QUILLMERE_TEST_BUILD
// Refuses top-level navigations to one marker host, so the navigation hooks can be tested
// end to end before any real hook exists.
std::vector<shell::ServiceRegistration> test_services() {
  shell::ServiceRegistration marker;
  marker.name = "test-marker-refusal";
  marker.navigation_hook = [](const shell::WebviewRef&, std::string_view url) {
    return url.find("://refused.test") == std::string_view::npos;
  };
  return {marker};
}
#endif

}  // namespace qm::app
