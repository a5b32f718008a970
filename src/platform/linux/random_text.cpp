/*
 * Fills the buffer from getrandom, looping because a call may return fewer bytes than asked and
 * retrying when a signal interrupts it.
 */
#include "platform/random_text.hpp"

#include <sys/random.h>

#include <cerrno>

namespace qm::platform {

std::expected<void, IoError> random_bytes(std::span<unsigned char> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t got = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_error_from_errno(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace qm::platform
