#pragma once
// The URL pattern of a remote grant, with the defaults that make "https://host/*" cover every
// path, query and fragment of exactly that scheme and host.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace qm::access {

class RemotePattern {
 public:
  // Reads `text` as a URL Pattern constructor string; an absent or empty search or hash, and an
  // absent, empty or "/" pathname, become "*" before compiling.
  static std::expected<RemotePattern, std::string> compile(std::string_view text);

  // Whether the pattern accepts the whole page address; an address that does not parse fails.
  bool matches(std::string_view url) const;
  const std::string& text() const { return text_; }

  bool operator==(const RemotePattern& other) const { return text_ == other.text_; }

 private:
  struct Compiled;
  std::string text_;
  std::shared_ptr<const Compiled> compiled_;  // shared: grants are copied out on every check
};

}  // namespace qm::access
