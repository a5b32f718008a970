/*
 * Decodes image bytes into tightly packed 8-bit RGBA with gdk-pixbuf, using only the loader for
 * the given format. decode feeds all the bytes to the loader in one write and closes it. to_rgba
 * then copies the resulting pixbuf row by row, honouring the row stride.
 */
#include "shell/gtk/pixbuf_decoder.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

namespace qm::shell::gtk {

namespace {

const char* loader_name(core::ImageFormat f) {
  switch (f) {
    case core::ImageFormat::Png:
      return "png";
    case core::ImageFormat::Jpeg:
      return "jpeg";
    case core::ImageFormat::Ico:
      return "ico";
  }
  // Reached only by a value outside the listed enumerators.
  return "";
}

std::string message_of(const GError* error, const char* fallback) {
  return error ? error->message : fallback;
}

core::RgbaImage to_rgba(GdkPixbuf* pb) {
  const int width = gdk_pixbuf_get_width(pb), height = gdk_pixbuf_get_height(pb);
  const int channels = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
  const bool alpha = gdk_pixbuf_get_has_alpha(pb);
  const guint8* pixels = gdk_pixbuf_read_pixels(pb);
  core::RgbaImage out{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
  // Four bytes per pixel with no row padding: a 3×2 image gives 24 bytes.
  out.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  std::uint8_t* dst = out.rgba.data();
  for (int y = 0; y < height; ++y) {
    // Rows may be padded, so the stride, not width times channels, steps to the next row.
    const guint8* row = pixels + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x, dst += 4) {
      const guint8* p = row + static_cast<std::size_t>(x) * channels;
      std::memcpy(dst, p, 3);
      // The first three source bytes are copied as RGB; alpha is taken when present and is 255
      // (opaque) otherwise.
      dst[3] = alpha ? p[3] : 255;
    }
  }
  return out;
}

}  // namespace

std::expected<core::RgbaImage, std::string> PixbufDecoder::decode(
    std::span<const std::uint8_t> bytes, core::ImageFormat format) const {
  g_autoptr(GError) error = nullptr;
  // Only the sniffed format's loader: no other gdk-pixbuf loader ever sees page data.
  g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new_with_type(loader_name(format), &error);
  if (!loader) return std::unexpected(message_of(error, "no loader for the format"));
  bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  // close() ends the load even after a failed write; its own error matters only after success.
  ok = gdk_pixbuf_loader_close(loader, ok ? &error : nullptr) && ok;
  // The pixbuf belongs to the loader and is converted before the loader is released at the end of
  // the scope.
  GdkPixbuf* pb = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (!pb) return std::unexpected(message_of(error, "the data holds no image"));
  return to_rgba(pb);
}

}  // namespace qm::shell::gtk
