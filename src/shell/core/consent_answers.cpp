/*
 * Keeps the user's consent answers per origin and kind in a vector ordered by first answer, and
 * converts them to and from the one-line-per-answer text form. kNames is the one table linking
 * each ConsentKind to its text name, and both directions use it. parse checks each line strictly
 * (verdict, known kind, an origin written as the URL parser writes it) and passes good lines
 * through set. Through set, a repeated origin and kind updates the earlier entry in place. Every
 * lookup is a linear scan over the list.
 */
#include "shell/core/consent_answers.hpp"

#include <array>
#include <optional>
#include <string>

#include "web/url.hpp"

namespace qm::shell::core {

namespace {

// consent_kind_name and parse_consent_kind both scan this table; a kind not listed here gets an
// empty name and cannot be parsed.
constexpr std::array<std::pair<ConsentKind, std::string_view>, 6> kNames{{
    {ConsentKind::Notifications, "notifications"},
    {ConsentKind::Camera, "camera"},
    {ConsentKind::Microphone, "microphone"},
    {ConsentKind::DisplayCapture, "display-capture"},
    {ConsentKind::Geolocation, "geolocation"},
    {ConsentKind::ClipboardRead, "clipboard-read"},
}};

// An origin as the engine writes it: no spaces or line breaks, so a line splits unambiguously.
bool plain_origin(std::string_view origin) {
  if (origin.empty()) return false;
  for (char c : origin) {
    // Rejects every byte up to space, plus DEL, so tabs and a trailing '\r' from a CRLF file fail
    // here; bytes of 0x80 and above pass.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

// Why origin is not an origin as the engine writes one, or nothing when it is.
std::optional<std::string> origin_fault(std::string_view origin) {
  // The cheap byte check runs before URL parsing, and the first failing check gives the message.
  if (!plain_origin(origin)) return "the origin is empty or holds spaces or control characters";
  auto url = web::parse_url(origin);
  if (!url) return "the origin is not a URL (" + std::string(web::failure_text(url.error())) + ")";
  if (url->scheme() != "http" && url->scheme() != "https") return "the origin is not http or https";
  // Round trip: the text must equal the origin the parser writes back, so any other spelling of
  // the same origin is refused, and the message shows the expected form.
  if (url->origin() != origin) return "the origin is not written as " + url->origin();
  return std::nullopt;
}

}  // namespace

std::string_view consent_kind_name(ConsentKind kind) {
  for (const auto& [k, name] : kNames) {
    if (k == kind) return name;
  }
  // Empty for a value outside kNames.
  return {};
}

std::optional<ConsentKind> parse_consent_kind(std::string_view name) {
  for (const auto& [k, n] : kNames) {
    if (n == name) return k;
  }
  return std::nullopt;
}

ConsentAnswers ConsentAnswers::parse(std::string_view text, std::vector<std::string>* warnings) {
  ConsentAnswers answers;
  // Counts every line, blank ones included, so a warning's number matches the line's place in the
  // text.
  std::size_t number = 0;
  auto ignore = [&](const std::string& why) {
    if (warnings) warnings->push_back("line " + std::to_string(number) + " ignored: " + why);
  };
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line needs no trailing newline; after it, text becomes empty and the loop ends.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty()) continue;
    const std::size_t a = line.find(' ');
    // Only the first two spaces split fields, and the origin is everything after the second, so
    // extra spaces land in it and origin_fault rejects them. A line with a single space, such as
    // "allow camera", is ignored here.
    const std::size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
    if (b == std::string_view::npos) {
      ignore("not \"allow|block <kind> <origin>\"");
      continue;
    }
    const std::string_view verdict = line.substr(0, a);
    const auto kind = parse_consent_kind(line.substr(a + 1, b - a - 1));
    const std::string_view origin = line.substr(b + 1);
    // Checks run verdict, then kind, then origin, so a line with several faults reports only the
    // first.
    if (verdict != "allow" && verdict != "block") {
      ignore("the answer is neither allow nor block");
    } else if (!kind) {
      ignore("unknown permission " + std::string(line.substr(a + 1, b - a - 1)));
    } else if (auto fault = origin_fault(origin)) {
      ignore(*fault);
    } else {
      // Goes through set, so a later line for the same origin and kind overwrites the earlier
      // answer but keeps its first position.
      answers.set(origin, *kind, verdict == "allow");
    }
  }
  return answers;
}

// Writes the answers in stored order, in the same line form parse reads.
std::string ConsentAnswers::serialize() const {
  std::string out;
  for (const auto& a : answers_) {
    out += a.allow ? "allow " : "block ";
    out += consent_kind_name(a.kind);
    out += ' ';
    out += a.origin;
    out += '\n';
  }
  return out;
}

std::optional<bool> ConsentAnswers::allowed(std::string_view origin, ConsentKind kind) const {
  for (const auto& a : answers_) {
    if (a.kind == kind && a.origin == origin) return a.allow;
  }
  return std::nullopt;
}

void ConsentAnswers::set(std::string_view origin, ConsentKind kind, bool allow) {
  // Only the plain-byte check applies here; the URL checks of parse do not, and a failing origin
  // is dropped without notice.
  if (!plain_origin(origin)) return;
  for (auto& a : answers_) {
    if (a.kind == kind && a.origin == origin) {
      a.allow = allow;
      return;
    }
  }
  // A new pair goes at the end, which gives origins() and all() their first-answered order.
  answers_.push_back({std::string(origin), kind, allow});
}

bool ConsentAnswers::forget(std::string_view origin, ConsentKind kind) {
  // set keeps at most one entry per origin and kind, so true means exactly one was removed.
  return std::erase_if(answers_,
                       [&](const Answer& a) { return a.kind == kind && a.origin == origin; }) != 0;
}

std::vector<std::string> ConsentAnswers::origins(ConsentKind kind, bool allow) const {
  std::vector<std::string> out;
  for (const auto& a : answers_) {
    if (a.kind == kind && a.allow == allow) out.push_back(a.origin);
  }
  return out;
}

}  // namespace qm::shell::core
