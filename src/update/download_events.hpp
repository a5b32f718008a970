#pragma once
// A download's progress as the messages of the page's channel, `event` before `data` as pages
// are promised: {"event":"Started","data":{"contentLength":N or null}},
// {"event":"Progress","data":{"chunkLength":N}} and {"event":"Finished"}.
#include <memory>
#include <string>

#include "bridge/channel.hpp"
#include "update/download.hpp"

namespace qm::update {

// The message's JSON text.
std::string download_event_json(const DownloadEvent& event);

// Sends each event to `events` as it happens.
DownloadProgress channel_progress(std::shared_ptr<bridge::Channel> events);

}  // namespace qm::update
