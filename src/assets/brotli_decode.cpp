/*
 * Decodes one Brotli stream into a string sized in advance from the entry's recorded size.
 */
#include "assets/brotli_decode.hpp"

#include <brotli/decode.h>

namespace qm::assets {

std::expected<std::string, std::string> decode_entry(const AssetEntry& entry) {
  std::string out;
  bool ok = false;
  out.resize_and_overwrite(entry.size, [&](char* buf, std::size_t n) {
    std::size_t written = n;
    // Success needs the decoder to succeed and to fill exactly entry.size bytes, so a stream that
    // decodes shorter fails as well.
    ok = BrotliDecoderDecompress(
             entry.brotli.size(), reinterpret_cast<const std::uint8_t*>(entry.brotli.data()),
             &written, reinterpret_cast<std::uint8_t*>(buf)) == BROTLI_DECODER_RESULT_SUCCESS &&
         written == n;
    return n;
  });
  if (!ok) return std::unexpected("asset cannot be decoded: " + std::string(entry.key));
  return out;
}

}  // namespace qm::assets
