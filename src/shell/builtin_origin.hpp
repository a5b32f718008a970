#pragma once
// Requests to the shell's built-in origin, answered in-process (never from the network).
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qm::shell {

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
