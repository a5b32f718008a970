// Semantic versions: up to three lines, each parsed; accepted versions must write back to the
// same text, and the ordering must be a total order on them.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "web/semver.hpp"

using qm::web::SemanticVersion;

static void check(bool holds) {
  if (!holds) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<SemanticVersion> versions;
  for (int line = 0; line < 3; ++line) {
    auto end = input.find('\n');
    std::string_view text = input.substr(0, end);
    auto v = qm::web::parse_semantic_version(text);
    if (v) {
      check(v->to_string() == text);
      check((*v <=> *v) == 0);
      versions.push_back(*v);
    } else {
      check(!v.error().empty());
    }
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  for (const auto& a : versions) {
    for (const auto& b : versions) {
      auto ab = a <=> b;
      check(ab == (0 <=> (b <=> a)));  // antisymmetric
      check((ab == 0) == (a == b));
      for (const auto& c : versions)
        if (ab < 0 && (b <=> c) < 0) check((a <=> c) < 0);
    }
  }
  return 0;
}
