#pragma once
// A JSON string member that must hold an absolute URL; refused with the URL parser's message.
#include <string>

#include "web/json_record.hpp"
#include "web/url.hpp"

namespace qm::update {

template <class Json>
web::JsonReadResult read_url_value(const Json& v, web::Url& out) {
  std::string text;
  if (auto r = web::read_json(v, text); !r) return r;
  auto url = web::parse_url(text);
  if (!url) return std::unexpected(std::string(web::failure_text(url.error())));
  out = std::move(*url);
  return {};
}

}  // namespace qm::update
