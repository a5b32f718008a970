/*
 * Builds the crash page from the shell page "crashed", falling back to a fixed minimal page when
 * that yields nothing.
 */
#include "shell/core/crash_page.hpp"

#include "shell/core/shell_page.hpp"

namespace qm::shell::core {

std::string crash_page_html(std::string_view address) {
  return shell_page("crashed", {{"tab title", "Quillmere"}, {"address", address}})
      .value_or("<!doctype html><title>Quillmere</title><p>This page stopped working.</p>");
}

}  // namespace qm::shell::core
