/*
 * Converts RgbaImage pixels for native handles. resized box-filters into a new size, averaging
 * colour weighted by alpha so transparent pixels contribute no colour. The BGRA functions swap red
 * and blue; the premultiplied one also scales each colour by its alpha with rounding.
 */
#include "shell/core/image_pixels.hpp"

#include <algorithm>

namespace qm::shell::core {

namespace {

std::uint8_t times_alpha(std::uint8_t c, std::uint8_t a) {
  // Rounded product over 255: c = 200, a = 128 gives (25600 + 127) / 255 = 100.
  return static_cast<std::uint8_t>((c * a + 127) / 255);
}

}  // namespace

RgbaImage resized(const RgbaImage& image, std::uint32_t width, std::uint32_t height) {
  // The same size returns a copy, unfiltered.
  if (image.width == width && image.height == height) return image;
  RgbaImage out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  // A source of zero width or height leaves the output all zero, that is transparent black.
  if (image.width == 0 || image.height == 0) return out;
  for (std::uint32_t y = 0; y < height; ++y) {
    // The source rows and columns this pixel covers: at least one.
    const std::uint32_t y0 = y * image.height / height;
    const std::uint32_t y1 = std::max(y0 + 1, (y + 1) * image.height / height);
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t x0 = x * image.width / width;
      const std::uint32_t x1 = std::max(x0 + 1, (x + 1) * image.width / width);
      // Colours weighted by alpha, so transparent pixels lend no colour to the edge.
      std::uint64_t sum[4] = {}, n = 0;
      for (std::uint32_t sy = y0; sy < y1; ++sy) {
        for (std::uint32_t sx = x0; sx < x1; ++sx, ++n) {
          const std::uint8_t* p = &image.rgba[(std::size_t{sy} * image.width + sx) * 4];
          for (int c = 0; c < 3; ++c) sum[c] += std::uint64_t{p[c]} * p[3];
          sum[3] += p[3];
        }
      }
      std::uint8_t* d = &out.rgba[(std::size_t{y} * width + x) * 4];
      // Colour is the sum of channel × alpha over the sum of alpha, rounded; a fully transparent
      // block gets colour 0.
      for (int c = 0; c < 3; ++c)
        d[c] = sum[3] ? static_cast<std::uint8_t>((sum[c] + sum[3] / 2) / sum[3]) : 0;
      // Alpha is the plain rounded mean over the n covered pixels; n is at least 1 because each
      // range covers a source pixel.
      d[3] = static_cast<std::uint8_t>((sum[3] + n / 2) / n);
    }
  }
  return out;
}

std::vector<std::uint8_t> bgra_straight(const RgbaImage& image) {
  std::vector<std::uint8_t> out(image.rgba.size());
  // `i + 3 < size` leaves any trailing bytes that do not make a whole pixel as zero.
  for (std::size_t i = 0; i + 3 < out.size(); i += 4) {
    out[i] = image.rgba[i + 2];
    out[i + 1] = image.rgba[i + 1];
    out[i + 2] = image.rgba[i];
    out[i + 3] = image.rgba[i + 3];
  }
  return out;
}

std::vector<std::uint8_t> bgra_premultiplied(const RgbaImage& image) {
  std::vector<std::uint8_t> out = bgra_straight(image);
  for (std::size_t i = 0; i + 3 < out.size(); i += 4)
    for (std::size_t c = 0; c < 3; ++c) out[i + c] = times_alpha(out[i + c], out[i + 3]);
  return out;
}

}  // namespace qm::shell::core
