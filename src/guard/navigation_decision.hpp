#pragma once
// What the guard does with a top-level navigation, decided from the URL alone.
#include <string_view>

#include "web/url.hpp"

namespace qm::guard {

enum class NavigationDecision {
  stay,      // an own or allowed host: the window navigates
  hand_out,  // the OS's default handler gets the URL; the window stays where it is
  refuse,    // the built-in scheme's pages: the OS cannot open them, the window stays
  pass,      // any other scheme: left alone
};

NavigationDecision decide_navigation(const web::Url& url, std::string_view workbench_host);

// The workbench host the shell was built for (the test build's stand-in included).
std::string_view workbench_host();

}  // namespace qm::guard
