#pragma once
// What one page may ask of the shell at a time, and the texts a call gets past a limit. Shared
// by the web-process extension, which refuses early, and the dispatcher, which holds the line.
#include <cstddef>
#include <string_view>

namespace qm::bridge {

// A call's arguments as JSON text; far above what any command takes (an image as numbers).
inline constexpr std::size_t kMaxRequestBytes = std::size_t{64} << 20;
// Arguments larger than this are sent only once the policy has admitted the call.
inline constexpr std::size_t kAskFirstBytes = std::size_t{64} << 10;
// Calls of one page waiting for a worker or running on one.
inline constexpr std::size_t kMaxWaitingPerPage = 256;
// Tasks waiting for a worker across all pages.
inline constexpr std::size_t kMaxQueuedTasks = 4096;

inline constexpr std::string_view kTooLarge =
    "bridge request refused: its arguments are larger than 64 MiB";
inline constexpr std::string_view kTooManyWaiting =
    "bridge request refused: this page already has 256 calls waiting for an answer";
inline constexpr std::string_view kShellBusy =
    "bridge request refused: the shell has too many commands waiting";

}  // namespace qm::bridge
