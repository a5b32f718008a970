#pragma once
// The shell's page for a window whose web process failed again and again.
#include <string>
#include <string_view>

namespace qm::shell::core {

// The page's HTML; its Reload button loads `address` again.
std::string crash_page_html(std::string_view address);

}  // namespace qm::shell::core
