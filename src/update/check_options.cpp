/*
 * Turns the optional arguments of check into a CheckRequest. All five arguments are fetched and
 * type-checked first, then the headers are set, the timeout is clamped and the proxy is parsed.
 * The first failure's text is returned, and no partly built request is returned with it.
 */
#include "update/check_options.hpp"

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace qm::update {

std::expected<CheckRequest, std::string> read_check_options(const bridge::Args& args) {
  // Every argument's type is checked before any of them is applied.
  auto headers = args.get_optional<std::vector<std::pair<std::string, std::string>>>("headers");
  if (!headers) return std::unexpected(headers.error());
  auto timeout = args.get_optional<std::uint64_t>("timeout");
  if (!timeout) return std::unexpected(timeout.error());
  auto proxy = args.get_optional<std::string>("proxy");
  if (!proxy) return std::unexpected(proxy.error());
  auto target = args.get_optional<std::string>("target");
  if (!target) return std::unexpected(target.error());
  auto allow_downgrades = args.get_optional<bool>("allowDowngrades");
  if (!allow_downgrades) return std::unexpected(allow_downgrades.error());

  CheckRequest request;
  for (const auto& [name, value] :
       headers->value_or(std::vector<std::pair<std::string, std::string>>{})) {
    // A bad header name or value stops the reading with set_header's own error text.
    if (auto r = net::set_header(request.headers, name, value); !r)
      return std::unexpected(r.error());
  }
  // An absent timeout leaves request.timeout empty; a given 0 becomes a duration of 0 ms.
  if (*timeout) {
    // The milliseconds count is signed, so 2^64-1 is clamped to INT64_MAX rather than wrapping to
    // a negative value.
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    request.timeout =
        std::chrono::milliseconds(static_cast<std::int64_t>(std::min(**timeout, kMax)));
  }
  if (*proxy) {
    auto url = web::parse_url(**proxy);
    if (!url) return std::unexpected(std::string(web::failure_text(url.error())));
    request.proxy = std::move(*url);
  }
  request.target = std::move(*target);
  // A missing allowDowngrades means false.
  request.allow_downgrades = allow_downgrades->value_or(false);
  return request;
}

}  // namespace qm::update
