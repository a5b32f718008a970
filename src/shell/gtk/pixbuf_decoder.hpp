#pragma once
// Image decoding with gdk-pixbuf, limited to the loader of the sniffed format.
#include "shell/core/image.hpp"

namespace qm::shell::gtk {

class PixbufDecoder final : public core::ImageDecoder {
 public:
  std::expected<core::RgbaImage, std::string> decode(std::span<const std::uint8_t> bytes,
                                                     core::ImageFormat format) const override;
};

}  // namespace qm::shell::gtk
