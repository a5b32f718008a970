#include "shell/core/crash_page.hpp"

#include "assets/lookup_asset.hpp"
#include "shell/shell_pages.hpp"

namespace qm::shell::core {

namespace {

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string crash_page_html(std::string_view address) {
  auto page = assets::lookup_asset(shell_pages(), "/crashed.html");
  if (!page) return "<!doctype html><title>Quillmere</title><p>This page stopped working.</p>";
  std::string html = std::move(page->bytes);
  const std::string with = escape_html(address);
  constexpr std::string_view kPlaceholder = "{{address}}";
  for (auto at = html.find(kPlaceholder); at != std::string::npos;
       at = html.find(kPlaceholder, at + with.size())) {
    html.replace(at, kPlaceholder.size(), with);
  }
  return html;
}

}  // namespace qm::shell::core
