/*
 * Keeps, per frame id, the generation of the frame's current document, the token handed out when
 * that document greets, and whether it is opaque. The navigation calls added, committed and
 * removed replace or drop entries, giving each new document a fresh generation and an empty token.
 * greet fills the token, and check and is_current compare against whatever entry is present at
 * that moment. A token or Document from a replaced document therefore no longer matches.
 */
#include "shell/core/frame_documents.hpp"

namespace qm::shell::core {

FrameDocuments::FrameDocuments(TokenMaker make_token) : make_token_(std::move(make_token)) {
  // The top frame exists from construction, with generation 1.
  frames_[kTopFrame] = {next_generation_++, {}, false};
}

void FrameDocuments::added(std::uint64_t frame) {
  if (frame != kTopFrame) frames_[frame] = {next_generation_++, {}, false};
}

void FrameDocuments::committed(std::uint64_t frame) {
  if (frame == kTopFrame) {
    // Clearing drops every child frame; the top frame's entry is re-made just below.
    frames_.clear();
  } else if (!frames_.contains(frame)) {
    return;  // a frame that ended with an earlier page
  }
  frames_[frame] = {next_generation_++, {}, false};
}

void FrameDocuments::removed(std::uint64_t frame) {
  // The top frame is never erased, so greet and check can always find it.
  if (frame != kTopFrame) frames_.erase(frame);
}

std::string FrameDocuments::greet(std::uint64_t frame, bool opaque) {
  auto it = frames_.find(frame);
  if (it == frames_.end()) return {};
  Entry& e = it->second;
  // Once opaque, a later greeting passing false leaves it opaque.
  e.opaque = e.opaque || opaque;
  if (e.token.empty()) e.token = make_token_();
  return e.token;
}

std::optional<FrameDocuments::Document> FrameDocuments::check(std::uint64_t frame,
                                                              std::string_view token) const {
  auto it = frames_.find(frame);
  // An empty token is refused even against an empty stored token, so an ungreeted document matches
  // nothing.
  if (it == frames_.end() || it->second.token.empty() || it->second.token != token) {
    return std::nullopt;
  }
  return Document{frame, it->second.generation, it->second.opaque};
}

bool FrameDocuments::is_current(const Document& d) const {
  auto it = frames_.find(d.frame);
  return it != frames_.end() && it->second.generation == d.generation;
}

}  // namespace qm::shell::core
