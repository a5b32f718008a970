/*
 * Builds the refusal text Args uses for a key that is missing or holds the wrong type.
 */
#include "bridge/args.hpp"

namespace qm::bridge {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

}  // namespace qm::bridge
