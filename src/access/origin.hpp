#pragma once
// Where a bridge call comes from: the shell's built-in pages (local) or any other page (remote).
#include <string>
#include <string_view>
#include <variant>

namespace qm::access {

struct LocalOrigin {
  bool operator==(const LocalOrigin&) const = default;
};

// The calling page's whole address, matched against remote URL patterns.
struct RemoteOrigin {
  std::string url;
  bool operator==(const RemoteOrigin&) const = default;
};

using Origin = std::variant<LocalOrigin, RemoteOrigin>;

// The one origin whose pages the running backend answers itself, never from a network or a
// proxy (its custom scheme's "velmar://localhost" on Linux). Any other address, however
// built-in it looks, is whatever a server made it. The text is an origin: scheme, host and an
// optional port; one that does not parse serves nothing.
class BuiltinOrigin {
 public:
  explicit BuiltinOrigin(std::string_view origin);
  bool serves(std::string_view page_url) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::string scheme_;
  std::string host_;
  std::string port_;
  bool valid_ = false;
};

// Local only for the top-level document of a window when it is at the built-in origin: inside a
// frame of any page, a built-in page speaks for nobody. Everything else, including text that
// does not parse as a URL, is remote.
Origin classify_origin(std::string_view page_url, const BuiltinOrigin& builtin, bool top_level);

}  // namespace qm::access
