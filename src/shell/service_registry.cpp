/*
 * Keeps the registered services in a vector guarded by one mutex, held for the whole of each call,
 * including any hooks the call runs. Names are unique: add rejects a duplicate and keeps the first
 * registration in place.
 */
#include "shell/service_registry.hpp"

namespace qm::shell {

std::expected<void, std::string> ServiceRegistry::add(ServiceRegistration service) {
  std::lock_guard lock(mutex_);
  for (const auto& s : services_) {
    if (s.name == service.name) {
      return std::unexpected("a service named " + service.name + " is already registered");
    }
  }
  services_.push_back(std::move(service));
  return {};
}

bool ServiceRegistry::allow_navigation(const WebviewRef& webview, std::string_view url) const {
  std::lock_guard lock(mutex_);
  for (const auto& s : services_) {
    // A service without a hook does not vote; one false ends the loop.
    if (s.navigation_hook && !s.navigation_hook(webview, url)) return false;
  }
  return true;
}

std::expected<void, std::string> ServiceRegistry::run_setup_hooks() const {
  std::lock_guard lock(mutex_);
  for (const auto& s : services_) {
    if (!s.setup) continue;
    // A failing setup for a service named x gives "failed to setup plugin x: " followed by the
    // hook's own error.
    if (auto r = s.setup(); !r) {
      return std::unexpected("failed to setup plugin " + s.name + ": " + r.error());
    }
  }
  return {};
}

std::vector<InitScript> ServiceRegistry::init_scripts() const {
  std::lock_guard lock(mutex_);
  std::vector<InitScript> scripts;
  for (const auto& s : services_) {
    if (s.init_script) scripts.push_back(*s.init_script);
  }
  return scripts;
}

std::vector<std::string> ServiceRegistry::names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& s : services_) names.push_back(s.name);
  return names;
}

const ServiceRegistration* ServiceRegistry::find(std::string_view name) const {
  std::lock_guard lock(mutex_);
  for (const auto& s : services_) {
    // The returned pointer points into services_ and is read after the lock is released; it stays
    // valid only until an add grows the vector.
    if (s.name == name) return &s;
  }
  return nullptr;
}

}  // namespace qm::shell
