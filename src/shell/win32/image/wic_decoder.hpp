#pragma once
// Image decoding with the Windows Imaging Component, limited to the decoder of the sniffed
// format; an icon file's image is the one every backend reads (core/ico_directory.hpp).
#include "shell/core/image.hpp"

namespace qm::shell::win32 {

class WicDecoder final : public core::ImageDecoder {
 public:
  // Callable from any thread: each call sets up COM for itself where the thread has none.
  std::expected<core::RgbaImage, std::string> decode(std::span<const std::uint8_t> bytes,
                                                     core::ImageFormat format) const override;
};

}  // namespace qm::shell::win32
