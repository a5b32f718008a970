#pragma once
// The system open operation: hands a URL, a file or a folder to the user's registered handler,
// or to a named program.
#include <expected>
#include <optional>
#include <string_view>

#include "platform/io_error.hpp"

namespace qm::platform {

// A program text that means "no program": the target opens with its default handler.
inline constexpr std::string_view kInAppBrowser = "inAppBrowser";

// Whether a program text asks for that program rather than the default handler.
constexpr bool names_program(std::optional<std::string_view> program) {
  return program && *program != kInAppBrowser;
}

class SystemOpener {
 public:
  virtual ~SystemOpener() = default;

  // target is a URL or a path, used verbatim. Returns when the OS has accepted or refused it.
  virtual std::expected<void, IoError> open_target(std::string_view target,
                                                   std::optional<std::string_view> program) = 0;

  // open_target for a text that is an address (the guard's and open_url's): it reaches the
  // system as that address, never as a local file whose name happens to be the same text.
  virtual std::expected<void, IoError> open_address(std::string_view address,
                                                    std::optional<std::string_view> program) = 0;
};

// The implementation for the running OS; lives as long as the process.
SystemOpener& native_opener();

}  // namespace qm::platform
