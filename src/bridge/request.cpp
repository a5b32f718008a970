/*
 * Parses the single-text bridge payload into a Request and chooses the address the access policy
 * matches for a calling frame.
 */
#include "bridge/request.hpp"

#include "web/url.hpp"

namespace qm::bridge {

std::expected<Request, std::string> parse_request(std::string_view payload) {
  nlohmann::json doc = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) {
    return std::unexpected("invalid bridge request: not a JSON object");
  }
  auto cmd = doc.find("cmd");
  if (cmd == doc.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    return std::unexpected("invalid bridge request: missing command name");
  }
  Request r;
  r.cmd = cmd->get<std::string>();
  // An absent or null args leaves the empty object; options stays null when absent.
  if (auto a = doc.find("args"); a != doc.end() && !a->is_null()) r.args = std::move(*a);
  if (auto o = doc.find("options"); o != doc.end()) r.options = std::move(*o);
  return r;
}

std::string policy_url(std::string_view frame_url, std::string_view frame_origin) {
  // An opaque or unreported origin is matched as the text null.
  if (frame_origin == "null" || frame_origin.empty()) return "null";
  if (auto url = web::parse_url(frame_url)) {
    // Custom schemes have tuple origins in the engine, unlike the URL standard's opaque ones.
    std::string tuple = std::string(url->protocol()) + "//" + std::string(url->host());
    if (url->origin() == frame_origin || tuple == frame_origin) return std::string(frame_url);
  }
  return std::string(frame_origin) + "/";
}

}  // namespace qm::bridge
