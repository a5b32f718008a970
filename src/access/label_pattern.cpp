#include "access/label_pattern.hpp"

namespace qm::access {

// Stand-in until the shared glob library lands: literal text and `*` only.
struct LabelPattern::Compiled {};

namespace {
bool glob(std::string_view p, std::string_view s) {
  if (p.empty()) return s.empty();
  if (p[0] == '*') return glob(p.substr(1), s) || (!s.empty() && glob(p, s.substr(1)));
  return !s.empty() && (p[0] == '?' || p[0] == s[0]) && glob(p.substr(1), s.substr(1));
}
}  // namespace

std::expected<LabelPattern, std::string> LabelPattern::compile(std::string_view text) {
  LabelPattern p;
  p.text_ = text;
  p.compiled_ = std::make_shared<Compiled>();
  return p;
}

bool LabelPattern::matches(std::string_view label) const {
  return glob(text_, label);
}

}  // namespace qm::access
