#pragma once
// `manifest make`, the second form of the manifest subcommand.
#include <iosfwd>
#include <span>
#include <string_view>

#include "tool/command.hpp"

namespace qm::tool {

// args are the arguments after "make".
int run_manifest_make(const Command& command, std::span<const std::string_view> args,
                      std::ostream& out, std::ostream& err);

}  // namespace qm::tool
