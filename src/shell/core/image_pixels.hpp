#pragma once
// Pixel rows as native image handles want them: resized to an icon's size, and in the blue-first
// orders of 32-bit bitmaps (straight alpha for icons, premultiplied for alpha-blended bitmaps).
#include <cstdint>
#include <vector>

#include "shell/core/image.hpp"

namespace qm::shell::core {

// The image at width × height, each pixel the alpha-weighted mean of the pixels it covers
// (nearest pixel when growing); an empty image stays empty.
RgbaImage resized(const RgbaImage& image, std::uint32_t width, std::uint32_t height);

std::vector<std::uint8_t> bgra_straight(const RgbaImage& image);
std::vector<std::uint8_t> bgra_premultiplied(const RgbaImage& image);

}  // namespace qm::shell::core
