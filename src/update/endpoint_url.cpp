/*
 * Fills an update endpoint's placeholders with this build's values and parses the result back into
 * a URL; only the version is percent-encoded before it goes in, and the other values go in as they
 * are.
 */
#include "update/endpoint_url.hpp"

namespace qm::update {

namespace {

// The search resumes just past the inserted text, so a value that itself contains the placeholder
// is not replaced again and the loop ends.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
}

}  // namespace

std::string encode_version_for_url(std::string_view version) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : version) {
    const auto c = static_cast<unsigned char>(ch);
    // Example: '+' is 0x2B, so the high nibble gives '2' and the low nibble 'B', which yields %2B.
    if (c < 0x20 || c >= 0x7f || c == '+') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    } else {
      out += ch;
    }
  }
  return out;
}

std::expected<web::Url, std::string> fill_endpoint(const web::Url& endpoint,
                                                   const EndpointValues& values) {
  std::string text(endpoint.href());
  const std::string version = encode_version_for_url(values.current_version);
  const std::pair<std::string_view, const std::string*> names[] = {
      {"current_version", &version},
      {"target", &values.target},
      {"arch", &values.arch},
      {"bundle_type", &values.bundle_type},
  };
  for (const auto& [name, value] : names)
    replace_all(text, "%7B%7B" + std::string(name) + "%7D%7D", *value);
  for (const auto& [name, value] : names)
    replace_all(text, "{{" + std::string(name) + "}}", *value);
  auto url = web::parse_url(text);
  // The parser's failure code is turned into its text for the caller.
  if (!url) return std::unexpected(std::string(web::failure_text(url.error())));
  return std::move(*url);
}

}  // namespace qm::update
