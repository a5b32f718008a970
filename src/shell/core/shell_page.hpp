#pragma once
// The shell's own pages (src/shell/pages/: offline, unreachable, crashed) as shown: the page's
// card put into the frame they share (frame.html: head, style, mark), its fields filled in.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::shell::core {

struct PageField {
  std::string_view name;   // the page says {{name}}
  std::string_view value;  // put in escaped for HTML text and attribute values
};

// The page `name` ("offline" for src/shell/pages/offline.html); nullopt when there is none.
// Every {{field}} of the frame and the card is filled in one pass (a value is never read for
// fields); "tab title" is the frame's title.
std::optional<std::string> shell_page(std::string_view name, const std::vector<PageField>& fields);

}  // namespace qm::shell::core
