// Revealing on Linux: the file manager's ShowItems over D-Bus, else the folder's default handler.
#include <string>
#include <vector>

#include "platform/item_revealer.hpp"
#include "platform/linux/file_manager.hpp"
#include "platform/linux/gio_launch.hpp"

namespace qm::platform {

namespace {

class LinuxRevealer final : public ItemRevealer {
 public:
  std::expected<void, IoError> show_items(std::string_view folder,
                                          std::span<const std::string> items) override {
    std::vector<std::string> uris;
    uris.reserve(items.size());
    for (const std::string& item : items) uris.push_back(linux_os::file_uri(item));
    if (linux_os::show_items(uris)) return {};
    return linux_os::launch_default_handler(linux_os::file_uri(folder));
  }
};

}  // namespace

ItemRevealer& native_revealer() {
  static LinuxRevealer revealer;
  return revealer;
}

}  // namespace qm::platform
