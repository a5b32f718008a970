#pragma once
// Environment variables as the process has them: UTF-16, read with the wide-character calls.
#include <optional>
#include <string>

namespace qm::platform::windows {

// The variable's value as UTF-8; none when it is unset or not valid UTF-16.
std::optional<std::string> environment_variable(const std::wstring& name);

}  // namespace qm::platform::windows
