#pragma once
// The optional arguments of `check`, read with the bridge's argument texts and then applied:
// headers validated with replace semantics, the timeout as a duration, the proxy as a URL.
#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "bridge/args.hpp"
#include "net/headers.hpp"
#include "web/url.hpp"

namespace qm::update {

struct CheckRequest {
  net::Headers headers;  // as given, without the default Accept
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<web::Url> proxy;
  std::optional<std::string> target;
  bool allow_downgrades = false;
};

std::expected<CheckRequest, std::string> read_check_options(const bridge::Args& args);

}  // namespace qm::update
