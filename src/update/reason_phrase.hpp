#pragma once
#include <string_view>

namespace qm::update {

// The standard reason phrase of an HTTP status code, or "<unknown status code>".
std::string_view reason_phrase(int status) noexcept;

}  // namespace qm::update
