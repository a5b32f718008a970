/*
 * Tells PNG, JPEG and ICO data apart by their leading bytes and hands it to a backend
 * ImageDecoder, prefixing any failure with the format's name. Raw RGBA is accepted only when its
 * length is exactly width × height × 4. All errors are plain strings for the caller to return.
 */
#include "shell/core/image.hpp"

#include <algorithm>
#include <array>

namespace qm::shell::core {

std::optional<ImageFormat> sniff_image_format(std::span<const std::uint8_t> bytes) {
  constexpr std::array<std::uint8_t, 8> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  constexpr std::array<std::uint8_t, 3> jpeg = {0xff, 0xd8, 0xff};
  constexpr std::array<std::uint8_t, 4> ico = {0, 0, 1, 0};
  auto starts = [&](auto magic) {
    // A signature matches only when the data is at least as long; shorter input falls through to
    // nullopt.
    return bytes.size() >= magic.size() && std::ranges::equal(bytes.first(magic.size()), magic);
  };
  if (starts(png)) return ImageFormat::Png;
  if (starts(jpeg)) return ImageFormat::Jpeg;
  if (starts(ico)) return ImageFormat::Ico;
  return std::nullopt;
}

std::string_view format_name(ImageFormat f) {
  switch (f) {
    case ImageFormat::Png:
      return "PNG";
    case ImageFormat::Jpeg:
      return "JPEG";
    case ImageFormat::Ico:
      return "ICO";
  }
  // Reached only for a value outside the enum's three.
  return "?";
}

std::expected<RgbaImage, std::string> decode_image(const ImageDecoder& decoder,
                                                   std::span<const std::uint8_t> bytes) {
  auto format = sniff_image_format(bytes);
  if (!format) return std::unexpected("unsupported image format: expected PNG, JPEG or ICO data");
  // Only the leading bytes have been checked; the decoder is the one that finds broken data.
  auto image = decoder.decode(bytes, *format);
  if (!image) {
    return std::unexpected("cannot decode the " + std::string(format_name(*format)) +
                           " image: " + image.error());
  }
  return image;
}

std::expected<RgbaImage, std::string> rgba_image(std::vector<std::uint8_t> rgba,
                                                 std::uint32_t width, std::uint32_t height) {
  // The product is taken in 64 bits so large sizes cannot wrap: 70000 × 70000 × 4 is about 19.6
  // billion, beyond 32 bits. A 2 × 3 image needs 24 bytes.
  const std::uint64_t needed = std::uint64_t{width} * height * 4;
  if (rgba.size() != needed) {
    return std::unexpected("a " + std::to_string(width) + "x" + std::to_string(height) +
                           " image needs " + std::to_string(needed) + " bytes of RGBA data, not " +
                           std::to_string(rgba.size()));
  }
  return RgbaImage{width, height, std::move(rgba)};
}

}  // namespace qm::shell::core
