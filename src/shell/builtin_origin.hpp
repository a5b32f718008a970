#pragma once
// Requests to the shell's built-in origin, answered in-process (never from the network).
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::shell {

// The origin each backend answers itself, and so the only one whose top-level pages are local:
// the GTK backend serves its custom scheme (WebKitGTK cannot intercept http requests, so there
// http://velmar.localhost is whatever port 80 or a proxy answers); the WebView2 backend
// intercepts every request to http://velmar.localhost, whichever document or worker makes it.
inline constexpr std::string_view kGtkBuiltinOrigin = "velmar://localhost";
inline constexpr std::string_view kWebView2BuiltinOrigin = "http://velmar.localhost";

// The built-in origin of the backend this platform's shell runs.
#ifdef _WIN32
inline constexpr std::string_view kPlatformBuiltinOrigin = kWebView2BuiltinOrigin;
#else
inline constexpr std::string_view kPlatformBuiltinOrigin = kGtkBuiltinOrigin;
#endif

struct BuiltinRequest {
  std::string uri;
  std::string method;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string header(std::string_view name) const;  // case-insensitive, "" if absent
};

struct BuiltinResponse {
  int status = 404;
  std::string content_type = "text/plain";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

using BuiltinHandler = std::function<BuiltinResponse(const BuiltinRequest&)>;

}  // namespace qm::shell
