#pragma once
// Objects that commands keep for one page, addressed by a 32-bit resource id. A table lives as
// long as its page: clearing it also tells the commands still working for the page to stop.
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <stop_token>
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
  // Releases every object and stops the commands started before (see page_stop).
  void clear();
  std::size_t size() const;

  // Stopped by the next clear(): long commands (network transfers) end when their page goes.
  std::stop_token page_stop() const;

 private:
  mutable std::mutex mutex_;
  std::stop_source stop_;
  std::unordered_map<std::uint32_t, std::shared_ptr<Resource>> items_;
};

}  // namespace qm::bridge
