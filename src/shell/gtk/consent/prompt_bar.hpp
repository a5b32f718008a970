#pragma once
// Pages' permission requests (notifications, camera, microphone, display capture, geolocation,
// clipboard reading) asked of the user in a bar above the page that names the requesting
// origin. Answers are remembered per origin and kind in a file in the profile folder.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/core/consent_answers.hpp"

namespace qm::shell::gtk {

// The remembered answers and their file ("permissions" in the profile folder; none keeps them
// in memory only).
class ConsentStore {
 public:
  explicit ConsentStore(std::string file);
  const core::ConsentAnswers& answers() const { return answers_; }
  void remember(const std::string& origin, core::ConsentKind kind, bool allow);
  // Takes an answer back: the origin is asked again the next time it requests the kind.
  void forget(const std::string& origin, core::ConsentKind kind);

 private:
  void save() const;

  std::string file_;
  core::ConsentAnswers answers_;
};

// Hands WebKit the remembered notification answers, so pages see them from the start.
void share_notification_answers(WebKitWebContext* context, std::shared_ptr<ConsentStore> store);

// Answers the view's permission requests; returns the bar to place above the view.
GtkWidget* attach_prompt_bar(WebKitWebView* view, std::shared_ptr<ConsentStore> store);

}  // namespace qm::shell::gtk
