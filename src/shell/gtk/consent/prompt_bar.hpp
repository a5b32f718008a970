#pragma once
// The bar above the page that asks the user, one question at a time, whether an origin may do
// what it requested ("http://a.test wants to show notifications.": Block, Allow; Esc dismisses).
// Answers are remembered in the store. Which requests reach the bar is decided in requests.hpp.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "shell/core/consent_answers.hpp"
#include "shell/gtk/consent/answer_store.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace qm::shell::gtk {

struct Question {
  ObjectRef<WebKitPermissionRequest> request;
  std::string origin;
  std::vector<core::ConsentKind> kinds;
};

// Allows or refuses the request in the engine.
void answer_request(WebKitPermissionRequest* request, bool allow);

class PromptBar {
 public:
  PromptBar(WebKitWebView* view, std::shared_ptr<ConsentStore> store);
  PromptBar(const PromptBar&) = delete;
  PromptBar& operator=(const PromptBar&) = delete;

  GtkWidget* widget() const { return bar_; }
  // Shows the question, or queues it behind the one on show.
  void ask(Question question);
  // The page that asked is gone: its questions go unanswered (refused) and are not remembered.
  void drop_all();

 private:
  void show_front();
  void hide();
  void decide_front(bool allow);
  void dismiss_front();

  WebKitWebView* view_;
  std::shared_ptr<ConsentStore> store_;
  GtkWidget* bar_ = nullptr;
  GtkWidget* text_ = nullptr;
  GtkWidget* block_ = nullptr;
  GtkWidget* allow_ = nullptr;
  std::deque<Question> queue_;  // the front one is on show
};

}  // namespace qm::shell::gtk
