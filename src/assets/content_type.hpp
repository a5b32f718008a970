#pragma once
// The content type of a served file: what its bytes are, else what its name says.
#include <optional>
#include <string_view>

namespace qm::assets {

// Recognises common formats by their signatures, and HTML, XML and shell scripts as text.
std::optional<std::string_view> detect_content_type(std::string_view bytes) noexcept;

// The type for the text after the last "." of name (all of name without one); "text/html"
// for anything the table does not list.
std::string_view extension_content_type(std::string_view name) noexcept;

// The detector's answer unless name ends with ".svg" or the detector says nothing or
// "text/plain"; otherwise the extension's.
std::string_view content_type(std::string_view bytes, std::string_view name) noexcept;

}  // namespace qm::assets
