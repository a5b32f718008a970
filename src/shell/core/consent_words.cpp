#include "shell/core/consent_words.hpp"

namespace qm::shell::core {

namespace {

// A kind as the question says it ("use your camera"), as a button names it ("camera") and as
// a list of answers names it ("Camera").
struct KindWords {
  std::string_view asked;
  std::string_view named;
  std::string_view title;
};

KindWords words_for(ConsentKind kind) {
  switch (kind) {
    case ConsentKind::Notifications:
      return {"show notifications", "notifications", "Notifications"};
    case ConsentKind::Camera:
      return {"use your camera", "camera", "Camera"};
    case ConsentKind::Microphone:
      return {"use your microphone", "microphone", "Microphone"};
    case ConsentKind::DisplayCapture:
      return {"share your screen", "screen sharing", "Screen sharing"};
    case ConsentKind::Geolocation:
      return {"know your location", "location", "Location"};
    case ConsentKind::ClipboardRead:
      return {"read your clipboard", "clipboard reading", "Reading the clipboard"};
  }
  return {};
}

// "a", "a and b", "a, b and c".
std::string list_words(const std::vector<ConsentKind>& kinds, std::string_view KindWords::*which) {
  std::string out;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (i) out += i + 1 == kinds.size() ? " and " : ", ";
    out += words_for(kinds[i]).*which;
  }
  return out;
}

}  // namespace

std::string consent_question(std::string_view origin, const std::vector<ConsentKind>& kinds) {
  return std::string(origin) + " wants to " + list_words(kinds, &KindWords::asked) + ".";
}

std::string consent_subject(std::string_view origin, const std::vector<ConsentKind>& kinds) {
  const auto at = origin.find("://");
  const std::string_view host = at == std::string_view::npos ? origin : origin.substr(at + 3);
  return list_words(kinds, &KindWords::named) + " for " + std::string(host);
}

std::string_view consent_kind_title(ConsentKind kind) {
  return words_for(kind).title;
}

}  // namespace qm::shell::core
