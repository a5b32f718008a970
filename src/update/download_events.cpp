/*
 * Turns download events into JSON texts for the page's channel. Progress is built by hand, Started
 * uses ordered_json so its keys stay in order, and Finished is a fixed text. channel_progress
 * wraps a channel in a DownloadProgress that sends each event.
 */
#include "update/download_events.hpp"

#include <charconv>

#include <nlohmann/json.hpp>

namespace qm::update {

namespace {

// Written directly: a download sends one per received chunk (about 12,800 for 200 MiB).
std::string progress_json(std::size_t chunk_length) {
  std::string m = R"({"event":"Progress","data":{"chunkLength":)";
  // 24 characters hold any 64-bit decimal; 65536 gives
  // {"event":"Progress","data":{"chunkLength":65536}}.
  char digits[24];
  m.append(digits, std::to_chars(digits, digits + sizeof digits, chunk_length).ptr);
  m += "}}";
  return m;
}

std::string started_json(const std::optional<std::uint64_t>& content_length) {
  using Json = nlohmann::ordered_json;
  // An unknown length is written as null.
  return Json{{"event", "Started"},
              {"data", {{"contentLength", content_length ? Json(*content_length) : Json()}}}}
      .dump();
}

}  // namespace

std::string download_event_json(const DownloadEvent& event) {
  if (const auto* chunk = std::get_if<DownloadChunk>(&event)) return progress_json(chunk->length);
  if (const auto* started = std::get_if<DownloadStarted>(&event))
    return started_json(started->content_length);
  // Any event that is neither a chunk nor Started is written as Finished.
  return R"({"event":"Finished"})";
}

DownloadProgress channel_progress(std::shared_ptr<bridge::Channel> events) {
  // The lambda holds its own shared_ptr, so the channel lives as long as the progress callback
  // does.
  return [events = std::move(events)](const DownloadEvent& event) {
    events->send_json(download_event_json(event));
  };
}

}  // namespace qm::update
