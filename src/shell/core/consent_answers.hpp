#pragma once
// The user's consent to what pages request (notifications, camera...), per origin and kind, as kept
// in a small text file in the profile folder: one "allow|block <kind> <origin>" line each. Deleting
// the file forgets them all.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::shell::core {

enum class ConsentKind {
  Notifications,
  Camera,
  Microphone,
  DisplayCapture,
  Geolocation,
  ClipboardRead,
};

std::string_view consent_kind_name(ConsentKind kind);
std::optional<ConsentKind> parse_consent_kind(std::string_view name);

class ConsentAnswers {
 public:
  struct Answer {
    std::string origin;
    ConsentKind kind;
    bool allow;
  };

  // Lines that do not read as an answer are dropped, each with a line in `warnings` when
  // given; a later line wins over an earlier one. An origin must be one the URL parser writes
  // so itself (scheme, host and port of an http or https address).
  static ConsentAnswers parse(std::string_view text, std::vector<std::string>* warnings = nullptr);
  std::string serialize() const;

  std::optional<bool> allowed(std::string_view origin, ConsentKind kind) const;
  void set(std::string_view origin, ConsentKind kind, bool allow);
  // The origins with this answer for the kind, in the order they were first answered.
  std::vector<std::string> origins(ConsentKind kind, bool allow) const;
  // Every answer, in the order they were first given.
  const std::vector<Answer>& all() const { return answers_; }
  // Forgets one answer: the origin is asked again next time. False when there was none.
  bool forget(std::string_view origin, ConsentKind kind);

 private:
  std::vector<Answer> answers_;
};

}  // namespace qm::shell::core
