/*
 * Assembles one of the shell's own pages from the embedded page assets. The named card is spliced
 * into frame.html at its {{page}} slot, then a single left-to-right scan replaces each {{name}}
 * that matches a given field with the field's HTML-escaped value. Placeholders with no matching
 * field, and any text after a "{{" with no closing "}}", are copied as written.
 */
#include "shell/core/shell_page.hpp"

#include <algorithm>

#include "assets/lookup_asset.hpp"
#include "shell/shell_pages.hpp"

namespace qm::shell::core {

namespace {

// Assets are looked up under "/" plus the file name; a missing one gives nullopt.
std::optional<std::string> page_text(std::string_view file) {
  auto page = assets::lookup_asset(shell_pages(), "/" + std::string(file));
  if (!page) return std::nullopt;
  return std::move(page->bytes);
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> shell_page(std::string_view name, const std::vector<PageField>& fields) {
  const auto frame = page_text("frame.html");
  const auto card = page_text(std::string(name) + ".html");
  // Asking for "frame" gives nullopt, so the frame is never put into itself as a card.
  if (!frame || !card || name == "frame") return std::nullopt;
  constexpr std::string_view kCard = "{{page}}";
  const auto slot = frame->find(kCard);
  if (slot == std::string::npos) return std::nullopt;
  // Only the first {{page}} is the slot; any later one stays in the text and is handled like any
  // other field.
  const std::string html = frame->substr(0, slot) + *card + frame->substr(slot + kCard.size());

  std::string out;
  out.reserve(html.size());
  std::size_t at = 0;
  while (at < html.size()) {
    const auto open = html.find("{{", at);
    const auto close = open == std::string::npos ? open : html.find("}}", open + 2);
    // For example, "a {{b" has no closing braces, so the loop stops here and the final append
    // copies "{{b" unchanged.
    if (close == std::string::npos) break;
    const std::string_view field(html.data() + open + 2, close - open - 2);
    // Fields are matched by name in order, so with duplicate names the first one wins.
    const auto given = std::ranges::find(fields, field, &PageField::name);
    out.append(html, at, open - at);
    if (given != fields.end()) {
      out += escape_html(given->value);
    } else {
      out.append(html, open, close + 2 - open);  // not ours to fill: left as written
    }
    at = close + 2;
  }
  out.append(html, at);
  return out;
}

}  // namespace qm::shell::core
