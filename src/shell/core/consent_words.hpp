#pragma once
// How the shell says what a page asks the user's consent for: the prompt bar's question, what
// its Allow and Block buttons name, and a kind's name in the list of remembered answers.
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/consent_answers.hpp"

namespace qm::shell::core {

// "http://a.test wants to use your camera and microphone."
std::string consent_question(std::string_view origin, const std::vector<ConsentKind>& kinds);

// What the bar's buttons name after "Allow "/"Block ": "camera and microphone for a.test:8080"
// (the origin without its scheme, as a short name says it).
std::string consent_subject(std::string_view origin, const std::vector<ConsentKind>& kinds);

// A kind as a list of answers names it: "Camera", "Reading the clipboard".
std::string_view consent_kind_title(ConsentKind kind);

}  // namespace qm::shell::core
