#pragma once
// Test build only: native timing of page round trips for the bridge benchmark. Records when
// each bridge call and each raw script-message call reaches the window thread; with calls made
// one after another, the gaps between arrivals are the round-trip times.
#ifdef QUILLMERE_TEST_BUILD
#include <webkit2/webkit2.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <vector>

namespace qm::shell::gtk::bench_probe {

enum class Kind { Bridge, Raw };
void mark(Kind kind);
// {"bridge": {...}, "raw": {...}} with p50/p99 of the gaps in microseconds; then clears.
nlohmann::json take_summary();
// Registers the raw echo handler "qmRawEcho" (script message with reply).
void install_raw_echo(WebKitUserContentManager* content);

}  // namespace qm::shell::gtk::bench_probe
#endif
