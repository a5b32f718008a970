#include "bridge/resource_table.hpp"

#include <atomic>
#include <utility>

namespace qm::bridge {

namespace {
// Ids are never reused within a run, so a stale id can never name a newer object.
std::atomic<std::uint32_t> g_next_rid{1};
}  // namespace

std::string invalid_resource(std::uint32_t rid) {
  return "The resource id " + std::to_string(rid) + " is invalid.";
}

std::uint32_t ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::uint32_t rid = g_next_rid.fetch_add(1);
  std::lock_guard lock(mutex_);
  items_.emplace(rid, std::move(resource));
  return rid;
}

std::expected<void, std::string> ResourceTable::close(std::uint32_t rid) {
  std::shared_ptr<Resource> gone;  // destroyed outside the lock
  {
    std::lock_guard lock(mutex_);
    auto it = items_.find(rid);
    if (it == items_.end()) return std::unexpected(invalid_resource(rid));
    gone = std::move(it->second);
    items_.erase(it);
  }
  return {};
}

void ResourceTable::clear() {
  std::unordered_map<std::uint32_t, std::shared_ptr<Resource>> gone;
  std::stop_source stopped;
  {
    std::lock_guard lock(mutex_);
    gone.swap(items_);
    stopped = std::exchange(stop_, std::stop_source());
  }
  stopped.request_stop();  // outside the lock: stop callbacks may run here
}

std::stop_token ResourceTable::page_stop() const {
  std::lock_guard lock(mutex_);
  return stop_.get_token();
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

}  // namespace qm::bridge
