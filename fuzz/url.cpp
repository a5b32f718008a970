// WHATWG URLs: the first line is parsed against the second (when it parses); an accepted URL's
// href must parse again to itself, and its origin and components must be readable.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "web/url.hpp"

static void check(bool holds) {
  if (!holds) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto nl = input.find('\n');
  std::string_view text = input.substr(0, nl);
  std::optional<qm::web::Url> base;
  if (nl != std::string_view::npos) {
    if (auto b = qm::web::parse_url(input.substr(nl + 1))) base = std::move(*b);
  }
  auto url = qm::web::parse_url(text, base ? &*base : nullptr);
  if (!url) return 0;
  const std::string href(url->href());
  auto again = qm::web::parse_url(href);
  check(again.has_value());
  check(again->href() == href);
  check(url->origin() == again->origin());
  std::string parts = std::string(url->protocol()) + std::string(url->username()) +
                      std::string(url->password()) + std::string(url->host()) +
                      std::string(url->pathname()) + std::string(url->search()) +
                      std::string(url->hash());
  check(parts.size() <= href.size() + 8);
  return 0;
}
