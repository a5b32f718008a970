#pragma once
// Shows files and folders selected in the user's file manager.
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "platform/io_error.hpp"

namespace qm::platform {

class ItemRevealer {
 public:
  virtual ~ItemRevealer() = default;

  // Shows items (existing absolute paths, all directly inside folder) selected in one view of
  // folder. When no file manager takes them, folder is opened with its default handler; only
  // that failure is returned.
  virtual std::expected<void, IoError> show_items(std::string_view folder,
                                                  std::span<const std::string> items) = 0;
};

// The implementation for the running OS; lives as long as the process.
ItemRevealer& native_revealer();

}  // namespace qm::platform
