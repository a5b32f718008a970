#include "opener/link_click_script.hpp"

#include "opener/link_click_js.hpp"  // generated from link_click.js

namespace qm::opener {

std::string_view link_click_script() {
  return kLinkClickJs;
}

}  // namespace qm::opener
