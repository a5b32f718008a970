#pragma once
// The reveal command's paths on Windows: each one without a \\?\ prefix it can do without, made
// absolute by GetFullPathNameW, checked to exist, then grouped by the reveal_groups rules.
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "platform/io_error.hpp"
#include "platform/windows/reveal_groups.hpp"

namespace qm::platform::windows {

// The file-system questions the preparation asks.
class RevealPathCalls {
 public:
  virtual ~RevealPathCalls() = default;
  // GetFullPathNameW; a failure is the error of GetLastError.
  virtual std::expected<std::u16string, IoError> full_path_name(const std::u16string& path) = 0;
  // Whether the path names a file or folder, links followed.
  virtual bool exists(const std::u16string& path) = 0;
};

RevealPathCalls& native_reveal_path_calls();

struct RevealFailure {
  enum class Kind { empty_path, nul_in_path, io, not_found, no_parent };
  Kind kind;
  IoError io;        // for io
  std::string path;  // for no_parent: the prepared path
};

// Every path is prepared before any is grouped; the first failure ends it.
std::expected<std::vector<RevealGroup>, RevealFailure> prepare_reveal_paths(
    RevealPathCalls& calls, std::span<const std::string> paths);

}  // namespace qm::platform::windows
