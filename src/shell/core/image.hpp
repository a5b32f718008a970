#pragma once
// Images as pages hand them to the shell: PNG, JPEG or ICO data decoded to 8-bit RGBA, or raw
// RGBA. Decoding is the backend's (an image library of the platform).
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/resource_table.hpp"

namespace qm::shell::core {

struct RgbaImage {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel
};

enum class ImageFormat { Png, Jpeg, Ico };

std::optional<ImageFormat> sniff_image_format(std::span<const std::uint8_t> bytes);
std::string_view format_name(ImageFormat f);

class ImageDecoder {
 public:
  virtual ~ImageDecoder() = default;
  // Decodes data already known to be of `format`; fails with the library's description.
  virtual std::expected<RgbaImage, std::string> decode(std::span<const std::uint8_t> bytes,
                                                       ImageFormat format) const = 0;
};

// Sniffs the format and decodes; anything but PNG, JPEG and ICO is refused.
std::expected<RgbaImage, std::string> decode_image(const ImageDecoder& decoder,
                                                   std::span<const std::uint8_t> bytes);

// Raw RGBA whose length must match the size.
std::expected<RgbaImage, std::string> rgba_image(std::vector<std::uint8_t> rgba,
                                                 std::uint32_t width, std::uint32_t height);

// An image kept in a page's resource table; never changed once made.
struct ImageResource : bridge::Resource {
  explicit ImageResource(RgbaImage i) : image(std::move(i)) {}
  const RgbaImage image;
};

}  // namespace qm::shell::core
