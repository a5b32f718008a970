#pragma once
#include <expected>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/service.hpp"

namespace qm::shell {

// Registered services in registration order. The navigation hooks are asked under the lock,
// so a hook must not register or remove services.
class ServiceRegistry {
 public:
  std::expected<void, std::string> add(ServiceRegistration service);

  // Asks every hook in registration order; the first refusal wins.
  bool allow_navigation(const WebviewRef& webview, std::string_view url) const;

  // Runs the setup hooks in registration order; the first failure stops the build.
  std::expected<void, std::string> run_setup_hooks() const;

  std::vector<InitScript> init_scripts() const;
  std::vector<std::string> names() const;
  const ServiceRegistration* find(std::string_view name) const;

 private:
  mutable std::mutex mutex_;
  std::vector<ServiceRegistration> services_;
};

}  // namespace qm::shell
