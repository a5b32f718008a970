#pragma once
// The guard service: one navigation hook that keeps the window on the workbench and its allowed
// sites and hands other web, mail and phone addresses to the OS.
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/system_opener.hpp"
#include "shell/service.hpp"
#include "web/url.hpp"

namespace qm::guard {

inline constexpr std::string_view kGuardServiceName = "corvane-external-link-guard";

// Shows a notice in the window of the webview that asked (any thread).
using TellUser = std::function<void(const shell::WebviewRef& webview, std::string text)>;

class ExternalLinkGuard {
 public:
  // log receives the line written when the OS refuses an address; tell, when set, shows the
  // user a notice about it in the window.
  ExternalLinkGuard(std::string workbench_host, platform::SystemOpener& opener, std::ostream& log,
                    TellUser tell = {});

  // true lets the navigation proceed. Every webview is treated alike.
  bool allow_navigation(const shell::WebviewRef& webview, const web::Url& url) const;

 private:
  std::string workbench_host_;
  platform::SystemOpener& opener_;
  std::ostream& log_;
  TellUser tell_;
};

// The registration: only a navigation hook. Text that is not a URL proceeds unasked.
shell::ServiceRegistration guard_service(platform::SystemOpener& opener, std::ostream& log,
                                         TellUser tell = {});

}  // namespace qm::guard
