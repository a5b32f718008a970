#pragma once
// A glob over a whole window or webview label: `*` any run, `?` one character, `[...]` a set.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace qm::access {

class LabelPattern {
 public:
  static std::expected<LabelPattern, std::string> compile(std::string_view text);

  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

  bool operator==(const LabelPattern& other) const { return text_ == other.text_; }

 private:
  struct Compiled;
  std::string text_;
  std::shared_ptr<const Compiled> compiled_;  // shared: grants are copied out on every check
};

}  // namespace qm::access
