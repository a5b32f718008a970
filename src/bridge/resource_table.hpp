#pragma once
// Objects that commands keep for one page, addressed by a 32-bit resource id.
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qm::bridge {

class Resource {
 public:
  virtual ~Resource() = default;
};

std::string invalid_resource(std::uint32_t rid);  // "The resource id N is invalid."

class ResourceTable {
 public:
  std::uint32_t add(std::shared_ptr<Resource> resource);

  // The object under rid if it is a T.
  template <class T>
  std::expected<std::shared_ptr<T>, std::string> get(std::uint32_t rid) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(rid);
    std::shared_ptr<T> p = it == items_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
    if (!p) return std::unexpected(invalid_resource(rid));
    return p;
  }

  // Removes and returns the object under rid if it is a T.
  template <class T>
  std::expected<std::shared_ptr<T>, std::string> take(std::uint32_t rid) {
    std::lock_guard lock(mutex_);
    auto it = items_.find(rid);
    std::shared_ptr<T> p = it == items_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
    if (!p) return std::unexpected(invalid_resource(rid));
    items_.erase(it);
    return p;
  }

  std::expected<void, std::string> close(std::uint32_t rid);
  void clear();
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::uint32_t, std::shared_ptr<Resource>> items_;
};

}  // namespace qm::bridge
