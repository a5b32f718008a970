// Base64: the decoder accepts only canonical text, so whatever it accepts must encode back to
// the same text; and the input taken as bytes must survive encoding and decoding.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "web/base64.hpp"

static void check(bool holds) {
  if (!holds) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto decoded = qm::web::decode_base64(text);
  if (decoded) {
    check(qm::web::encode_base64(*decoded) == text);
  } else {
    check(!decoded.error().empty());
  }
  std::string encoded = qm::web::encode_base64(std::span(data, size));
  auto back = qm::web::decode_base64(encoded);
  check(back.has_value() && back->size() == size && std::equal(back->begin(), back->end(), data));
  return 0;
}
