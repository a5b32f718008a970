/*
 * Looks up a request header by name, ignoring ASCII case, and returns the first match's value or
 * an empty string.
 */
#include "shell/builtin_origin.hpp"

#include "web/ascii.hpp"

namespace qm::shell {

std::string BuiltinRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (web::ascii_iequals(k, name)) return v;
  }
  return {};
}

}  // namespace qm::shell
