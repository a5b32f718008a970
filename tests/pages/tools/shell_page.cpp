// Prints one of the shell's own pages as the shell shows it, for the page tests:
//   qm-shell-page <name> [<field>=<value>]...
#include <cstdio>
#include <string>
#include <vector>

#include "shell/core/shell_page.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qm-shell-page <name> [<field>=<value>]...\n");
    return 2;
  }
  const std::vector<std::string> args(argv + 2, argv + argc);
  std::vector<qm::shell::core::PageField> fields;
  for (const std::string& a : args) {
    const auto eq = a.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "qm-shell-page: not <field>=<value>: %s\n", a.c_str());
      return 2;
    }
    fields.push_back({std::string_view(a).substr(0, eq), std::string_view(a).substr(eq + 1)});
  }
  const auto page = qm::shell::core::shell_page(argv[1], fields);
  if (!page) {
    std::fprintf(stderr, "qm-shell-page: no shell page %s\n", argv[1]);
    return 1;
  }
  std::fwrite(page->data(), 1, page->size(), stdout);
  return 0;
}
