#pragma once
// Images as the window system takes them: icons for windows and the tray, and 32-bit
// premultiplied bitmaps for menu items.
#include <windows.h>

#include <cstdint>
#include <span>

#include "shell/core/image.hpp"

namespace qm::shell::win32 {

// An icon from rows of RGBA pixels, top row first, size × size; nullptr when the system refuses.
HICON icon_from_rgba(std::span<const std::uint8_t> rgba, int size);
// The image resized to size × size as an icon.
HICON icon_from_image(const core::RgbaImage& image, int size);
// The image resized to size × size as a top-down 32-bit DIB with premultiplied alpha, as menus
// draw item bitmaps; nullptr for an empty image or when the system refuses.
HBITMAP bitmap_from_image(const core::RgbaImage& image, int size);

}  // namespace qm::shell::win32
