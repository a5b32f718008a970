#include "shell/builtin_origin.hpp"

#include <algorithm>
#include <cctype>

namespace qm::shell {

std::string BuiltinRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (std::ranges::equal(k, name, [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        })) {
      return v;
    }
  }
  return {};
}

}  // namespace qm::shell
