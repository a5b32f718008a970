/*
 * Turns a URL decision into a navigation hook's answer. stay and pass let the window navigate, and
 * refuse keeps it in place. hand_out gives the address to the system opener and keeps the window
 * in place whether or not the open succeeds. A failed open is logged in one write and, when a
 * notice callback exists, shown in that webview's window. guard_service captures one shared guard
 * in the hook, so the guard lives as long as the hook does.
 */
#include "guard/external_link_guard.hpp"

#include <memory>

#include "config/constants.hpp"
#include "guard/navigation_decision.hpp"

namespace qm::guard {

ExternalLinkGuard::ExternalLinkGuard(std::string workbench_host, platform::SystemOpener& opener,
                                     std::ostream& log, TellUser tell)
    : workbench_host_(std::move(workbench_host)),
      opener_(opener),
      log_(log),
      tell_(std::move(tell)) {}

bool ExternalLinkGuard::allow_navigation(const shell::WebviewRef& webview,
                                         const web::Url& url) const {
  switch (decide_navigation(url, workbench_host_)) {
    case NavigationDecision::stay:
    case NavigationDecision::pass:
      return true;
    case NavigationDecision::refuse:
      return false;
    case NavigationDecision::hand_out:
      break;
  }
  if (auto opened = opener_.open_address(url.href(), std::nullopt); !opened) {
    // One write, so the line is not split by other threads' output.
    log_ << (std::string(config::kLogPrefix) +
             " failed to open external URL: " + opened.error().display() + "\n")
         << std::flush;
    // The notice is built from the URL's scheme and the opener's error.
    if (tell_) tell_(webview, platform::refused_open_notice(url.scheme(), opened.error()));
  }
  return false;
}

shell::ServiceRegistration guard_service(platform::SystemOpener& opener, std::ostream& log,
                                         TellUser tell) {
  auto guard = std::make_shared<ExternalLinkGuard>(std::string(workbench_host()), opener, log,
                                                   std::move(tell));
  shell::ServiceRegistration service;
  service.name = std::string(kGuardServiceName);
  service.navigation_hook = [guard](const shell::WebviewRef& webview, std::string_view text) {
    const auto url = web::parse_url(text);
    return !url || guard->allow_navigation(webview, *url);
  };
  return service;
}

}  // namespace qm::guard
