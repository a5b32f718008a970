#pragma once
// Which image of an ICO file the shell reads, on every platform alike: the largest one stored as
// a bitmap (PNG-compressed entries are passed over, as the GTK backend's image library does), of
// equal sizes the last, whatever its depth.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace qm::shell::core {

// The directory index of that image; none when the file holds no readable bitmap entry.
std::optional<std::size_t> preferred_icon_entry(std::span<const std::uint8_t> ico);

}  // namespace qm::shell::core
