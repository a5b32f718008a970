/*
 * Works out the workbench origin once per process and returns the same string on every later call.
 * In the test build, environment variables can replace the compiled origin and name an extra CA
 * file; each is read once, on first use.
 */
#include "config/workbench.hpp"

#include <cstdlib>
#include <string_view>

#include "config/constants.hpp"

namespace qm::config {

namespace {

#ifdef QUILLMERE_TEST_BUILD
std::string test_variable(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}
#endif

std::string compute_origin() {
#ifdef QUILLMERE_TEST_BUILD
  std::string v = test_variable("QUILLMERE_TEST_WORKBENCH");
  while (!v.empty() && v.back() == '/') v.pop_back();
  if (!v.empty()) return v;
#endif
  return std::string(kWorkbenchOrigin);
}

}  // namespace

const std::string& workbench_origin() {
  static const std::string origin = compute_origin();
  return origin;
}

const std::string& test_ca_file() {
#ifdef QUILLMERE_TEST_BUILD
  static const std::string file = test_variable("QUILLMERE_TEST_CA");
#else
  static const std::string file;
#endif
  return file;
}

bool insecure_test_transport() {
#ifdef QUILLMERE_TEST_BUILD
  // The prefix check is exact and case-sensitive.
  return std::string_view(workbench_origin()).starts_with("http://");
#else
  return false;
#endif
}

}  // namespace qm::config
