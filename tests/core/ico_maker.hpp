#pragma once
// Icon files made in memory for decoder tests: each image one solid colour, stored as a
// 32- or 24-bit bitmap or as PNG-compressed data (whose bytes the decoders need not read).
#include <cstdint>
#include <optional>
#include <vector>

namespace qm::test {

struct IcoImage {
  std::uint32_t size;    // square; 256 is written as 0
  std::uint16_t depth;   // 32 or 24; ignored for PNG
  std::uint8_t r, g, b;  // the solid colour (opaque)
  bool png = false;      // stored as PNG-compressed data
};

inline void put_le(std::vector<std::uint8_t>& out, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline std::vector<std::uint8_t> ico_entry_data(const IcoImage& im) {
  std::vector<std::uint8_t> d;
  if (im.png) {
    // The signature and an IHDR's length and type: enough for a reader to tell it from a bitmap.
    d = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (int side = 0; side < 2; ++side) {  // width and height, big-endian as PNG stores them
      d.insert(d.end(),
               {0, 0, static_cast<std::uint8_t>(im.size >> 8), static_cast<std::uint8_t>(im.size)});
    }
    d.resize(64, 0);
    return d;
  }
  put_le(d, 40, 4);
  put_le(d, im.size, 4);
  put_le(d, im.size * 2, 4);  // colour rows and mask rows
  put_le(d, 1, 2);
  put_le(d, im.depth, 2);
  for (int i = 0; i < 6; ++i) put_le(d, 0, 4);  // no compression, sizes and palette unused
  const std::uint32_t row = (im.size * (im.depth / 8) + 3) / 4 * 4;
  for (std::uint32_t y = 0; y < im.size; ++y) {
    std::vector<std::uint8_t> line;
    for (std::uint32_t x = 0; x < im.size; ++x) {
      line.insert(line.end(), {im.b, im.g, im.r});
      if (im.depth == 32) line.push_back(255);
    }
    line.resize(row, 0);
    d.insert(d.end(), line.begin(), line.end());
  }
  const std::uint32_t mask_row = (im.size + 31) / 32 * 4;
  d.insert(d.end(), static_cast<std::size_t>(mask_row) * im.size, 0);  // all shown
  return d;
}

inline std::vector<std::uint8_t> make_ico(const std::vector<IcoImage>& images) {
  std::vector<std::uint8_t> out;
  put_le(out, 0, 2);
  put_le(out, 1, 2);
  put_le(out, static_cast<std::uint32_t>(images.size()), 2);
  std::vector<std::vector<std::uint8_t>> data;
  for (const auto& im : images) data.push_back(ico_entry_data(im));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const auto& im = images[i];
    out.push_back(static_cast<std::uint8_t>(im.size == 256 ? 0 : im.size));
    out.push_back(static_cast<std::uint8_t>(im.size == 256 ? 0 : im.size));
    out.push_back(0);
    out.push_back(0);
    put_le(out, 1, 2);
    put_le(out, im.png ? 32 : im.depth, 2);
    put_le(out, static_cast<std::uint32_t>(data[i].size()), 4);
    put_le(out, offset, 4);
    offset += static_cast<std::uint32_t>(data[i].size());
  }
  for (const auto& d : data) out.insert(out.end(), d.begin(), d.end());
  return out;
}

// Icon files and the image every backend reads of each: the Linux and Windows decoder tests
// share them.
struct IconChoiceCase {
  const char* what;
  std::vector<IcoImage> images;
  std::optional<std::size_t> chosen;
};

inline std::vector<IconChoiceCase> icon_choice_cases() {
  return {
      {"the larger, last", {{16, 32, 255, 0, 0}, {32, 32, 0, 0, 255}}, 1},
      {"the larger, first", {{48, 32, 0, 255, 0}, {16, 32, 255, 0, 0}}, 0},
      {"of equal sizes the last, deeper", {{32, 24, 0, 255, 0}, {32, 32, 0, 0, 255}}, 1},
      {"of equal sizes the last, shallower", {{32, 32, 0, 0, 255}, {32, 24, 0, 255, 0}}, 1},
      {"256 px written as 0", {{256, 32, 255, 0, 0}, {64, 32, 0, 255, 0}}, 0},
      {"PNG data passed over", {{256, 32, 0, 0, 0, true}, {16, 32, 255, 0, 0}}, 1},
      {"nothing but PNG data", {{256, 32, 0, 0, 0, true}}, std::nullopt},
  };
}

}  // namespace qm::test
