#pragma once
// The user's remembered answers to pages' requests (notifications, camera, location...) and the
// profile file that keeps them between runs. The answers' rules are `core::ConsentAnswers`.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/consent_answers.hpp"

namespace qm::shell::gtk {

// The answers file in a profile's data folder. Its name predates the word "consent": stored
// answers from earlier versions keep loading from it.
std::string answers_file(std::string_view data_folder);

class ConsentStore {
 public:
  // Reads `file` when it exists (bad lines are logged and skipped); an empty `file` keeps the
  // answers in memory only, as a private profile does.
  explicit ConsentStore(std::string file);
  const core::ConsentAnswers& answers() const { return answers_; }
  // The remembered answer for all of a request's kinds: any block refuses it, all allowed
  // allow it, else the user is asked (nullopt).
  std::optional<bool> decided(const std::string& origin,
                              const std::vector<core::ConsentKind>& kinds) const;
  void remember(const std::string& origin, core::ConsentKind kind, bool allow);
  // Takes an answer back: the origin is asked again the next time it requests the kind.
  void forget(const std::string& origin, core::ConsentKind kind);

 private:
  void save() const;

  std::string file_;
  core::ConsentAnswers answers_;
};

}  // namespace qm::shell::gtk
