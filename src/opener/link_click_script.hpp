#pragma once
// The script the opener has the shell inject into every document (link_click.js beside this
// file, compiled in).
#include <string_view>

namespace qm::opener {

std::string_view link_click_script();

}  // namespace qm::opener
