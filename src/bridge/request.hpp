#pragma once
// One bridge call as it reaches the shell: who made it (from the engine, never from the page's
// data) and what it asks for.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qm::bridge {

struct Caller {
  std::string window_label;
  std::string webview_label;
  std::string origin;  // the calling frame's origin, as the engine knows it ("null" if opaque)
  std::string url;     // the calling frame's address, used for remote matching
  std::uint64_t page_id = 0;
  std::uint64_t frame_id = 0;
  bool top_level = false;  // the window's own document, not a frame inside it
};

struct Request {
  std::string cmd;
  nlohmann::json args = nlohmann::json::object();
  nlohmann::json options;
};

// Reads the page-side object's payload {"cmd", "args", "options"}.
std::expected<Request, std::string> parse_request(std::string_view payload);

// The address the policy matches for a frame: its own address when that address has the
// frame's origin, else the origin itself (about:blank and srcdoc children, sandboxed frames).
std::string policy_url(std::string_view frame_url, std::string_view frame_origin);

}  // namespace qm::bridge
