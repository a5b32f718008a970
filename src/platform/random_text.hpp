#pragma once
// Names nobody can guess ahead of time, for files and folders made in shared places.
#include <cstddef>
#include <expected>
#include <span>
#include <string>

#include "platform/io_error.hpp"

namespace qm::platform {

// `length` letters and digits drawn uniformly from the system's cryptographic random source.
std::expected<std::string, IoError> random_alphanumeric(std::size_t length);

// Fills out from the system's cryptographic random source (each platform's own call).
std::expected<void, IoError> random_bytes(std::span<unsigned char> out);

}  // namespace qm::platform
