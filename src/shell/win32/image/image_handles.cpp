/*
 * Turns RGBA images into Win32 GDI handles. Each public function checks the size, resizes the
 * image to a size × size square and converts it to BGRA: icons get straight alpha and menu bitmaps
 * get premultiplied alpha. The pixels are then copied into a top-down 32-bit DIB section. Icons
 * wrap that DIB with a monochrome mask, and both temporary bitmaps are deleted once the icon
 * exists.
 */
#include "shell/win32/image/image_handles.hpp"

#include <cstring>

#include "shell/core/image_pixels.hpp"

namespace qm::shell::win32 {

namespace {

// A top-down 32-bit DIB section holding `bgra`.
HBITMAP dib_section(std::span<const std::uint8_t> bgra, int width, int height) {
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = width;
  header.bV5Height = -height;  // top row first
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  // With BI_BITFIELDS these masks read each little-endian 32-bit pixel as the bytes B, G, R, A in
  // memory, which is the order the bgra buffers hold.
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  // memcpy copies bgra.size() bytes into the section's buffer, so the span must hold exactly width
  // × height × 4 bytes.
  if (bitmap) std::memcpy(bits, bgra.data(), bgra.size());
  return bitmap;
}

}  // namespace

HICON icon_from_rgba(std::span<const std::uint8_t> rgba, int size) {
  // A 16 × 16 icon needs exactly 16 × 16 × 4 = 1024 bytes. Any other length is refused before the
  // image is built.
  if (size <= 0 || rgba.size() != static_cast<std::size_t>(size) * size * 4) return nullptr;
  const auto side = static_cast<std::uint32_t>(size);
  return icon_from_image({side, side, {rgba.begin(), rgba.end()}}, size);
}

HICON icon_from_image(const core::RgbaImage& image, int size) {
  if (size <= 0 || image.width == 0 || image.height == 0) return nullptr;
  const auto side = static_cast<std::uint32_t>(size);
  // Icons take straight alpha: the system blends them itself.
  HBITMAP color = dib_section(core::bgra_straight(core::resized(image, side, side)), size, size);
  if (!color) return nullptr;
  HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);  // unused: the colour has alpha
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color;
  info.hbmMask = mask;
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect copies both bitmaps into the icon, so the ones made here are deleted
  // whether or not it succeeded.
  DeleteObject(color);
  DeleteObject(mask);
  return icon;
}

HBITMAP bitmap_from_image(const core::RgbaImage& image, int size) {
  if (size <= 0 || image.width == 0 || image.height == 0) return nullptr;
  const auto side = static_cast<std::uint32_t>(size);
  return dib_section(core::bgra_premultiplied(core::resized(image, side, side)), size, size);
}

}  // namespace qm::shell::win32
