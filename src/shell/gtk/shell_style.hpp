#pragma once
// The shell's GTK style sheet (src/shell/gtk/style/), embedded at build time.
#include "assets/asset_table.hpp"

namespace qm::shell::gtk {

const assets::AssetTable& shell_style();

}  // namespace qm::shell::gtk
