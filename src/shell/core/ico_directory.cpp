/*
 * Reads an ICO directory: a 6-byte header whose entry count is at bytes 4–5, then 16-byte entries
 * holding width, height, data size and data offset. Each entry whose data begins with an
 * uncompressed 40-byte bitmap header is a candidate. The largest by area wins, later entries
 * winning ties.
 */
#include "shell/core/ico_directory.hpp"

namespace qm::shell::core {

namespace {

constexpr std::size_t kHeader = 6, kEntry = 16, kBitmapHeader = 40;

// Little-endian value of n bytes starting at `at`; bytes 0x10 0x00 read as 16. The caller must
// keep at + n within b.
std::uint32_t le(std::span<const std::uint8_t> b, std::size_t at, std::size_t n) {
  std::uint32_t v = 0;
  for (std::size_t i = n; i-- > 0;) v = v << 8 | b[at + i];
  return v;
}

}  // namespace

std::optional<std::size_t> preferred_icon_entry(std::span<const std::uint8_t> ico) {
  if (ico.size() < kHeader) return std::nullopt;
  const std::size_t count = le(ico, 4, 2);
  std::optional<std::size_t> best;
  std::uint64_t best_area = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kHeader + i * kEntry;
    // A directory cut short ends the scan, keeping the best entry found so far.
    if (at + kEntry > ico.size()) break;
    // A width or height byte of 0 stands for 256.
    const std::uint64_t width = ico[at] ? ico[at] : 256, height = ico[at + 1] ? ico[at + 1] : 256;
    const std::uint64_t size = le(ico, at + 8, 4), offset = le(ico, at + 12, 4);
    if (offset + kBitmapHeader > ico.size() || size < kBitmapHeader) continue;
    // A bitmap entry starts with a 40-byte BITMAPINFOHEADER of no compression; PNG data does not.
    if (le(ico, offset, 4) != kBitmapHeader || le(ico, offset + 16, 4) != 0) continue;
    const std::uint64_t area = width * height;
    // `>=` makes the last of equally large entries win.
    if (!best || area >= best_area) {
      best = i;
      best_area = area;
    }
  }
  return best;
}

}  // namespace qm::shell::core
