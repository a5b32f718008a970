/*
 * Runs the consent bar as a queue of questions whose front one is on show. Block, Allow and Esc
 * each take the front question off, settle it and call show_front for the next. Before showing
 * anything, show_front answers unasked every leading question the store can already decide, so one
 * answer also settles later questions it covers. Allow and Block are remembered for each of the
 * question's kinds; Esc and drop_all only refuse the engine's request.
 */
#include "shell/gtk/consent/prompt_bar.hpp"

#include <cstdio>

#include "shell/core/consent_words.hpp"
#include "shell/gtk/accessible.hpp"

namespace qm::shell::gtk {

namespace {

using core::ConsentKind;

// Writes only in test builds; in other builds the body is empty and the text goes unused.
void test_log([[maybe_unused]] const std::string& text) {
#ifdef QUILLMERE_TEST_BUILD
  std::fprintf(stderr, "[test] consent %s\n", text.c_str());
  std::fflush(stderr);
#endif
}

}  // namespace

void answer_request(WebKitPermissionRequest* request, bool allow) {
  if (allow) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
}

PromptBar::PromptBar(WebKitWebView* view, std::shared_ptr<ConsentStore> store)
    : view_(view), store_(std::move(store)) {
  bar_ = gtk_info_bar_new();
  gtk_widget_set_name(bar_, "qm-consent-bar");
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_), GTK_MESSAGE_QUESTION);
  // A question that waits for an answer: an alert, named by its text (not the type's
  // "Question" that GTK gives it).
  name_widget(bar_, "Permission request", ATK_ROLE_ALERT);
  text_ = gtk_label_new("");
  gtk_widget_set_name(text_, "qm-consent-text");
  gtk_label_set_line_wrap(GTK_LABEL(text_), TRUE);
  gtk_label_set_xalign(GTK_LABEL(text_), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar_))), text_);
  link_text(bar_, text_, ATK_RELATION_LABELLED_BY);
  // Added in reading order, so the screen's order (Block, Allow) is the tree's.
  GtkWidget* actions = gtk_info_bar_get_action_area(GTK_INFO_BAR(bar_));
  block_ = gtk_button_new_with_mnemonic("_Block");
  allow_ = gtk_button_new_with_mnemonic("_Allow");
  for (GtkWidget* button : {block_, allow_}) {
    gtk_container_add(GTK_CONTAINER(actions), button);
    link_text(button, text_, ATK_RELATION_DESCRIBED_BY);
  }
  g_signal_connect_swapped(block_, "clicked",
                           G_CALLBACK(+[](PromptBar* bar) { bar->decide_front(false); }), this);
  g_signal_connect_swapped(allow_, "clicked",
                           G_CALLBACK(+[](PromptBar* bar) { bar->decide_front(true); }), this);
  g_signal_connect(bar_, "key-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer data) -> gboolean {
                     // Other keys return FALSE, so they still reach the bar's buttons.
                     if (e->keyval != GDK_KEY_Escape) return FALSE;
                     static_cast<PromptBar*>(data)->dismiss_front();
                     return TRUE;
                   }),
                   this);
  gtk_widget_show_all(bar_);
  // Children are shown first and no_show_all is set afterwards, so a later show_all on the window
  // leaves the bar hidden while no question waits.
  gtk_widget_set_no_show_all(bar_, TRUE);
  gtk_widget_hide(bar_);
}

void PromptBar::ask(Question question) {
  queue_.push_back(std::move(question));
  // Only a question arriving at an empty queue is shown at once; a second one arriving while the
  // first is on show is just logged as queued.
  if (queue_.size() == 1) {
    show_front();
  } else {
    const Question& q = queue_.back();
    test_log("queued: " + core::consent_question(q.origin, q.kinds));
  }
}

void PromptBar::show_front() {
  // Questions queued behind an answer that now covers them need no asking.
  while (!queue_.empty()) {
    const Question& q = queue_.front();
    const auto known = store_->decided(q.origin, q.kinds);
    // The loop stops at the first question the store cannot decide; that one is shown.
    if (!known) break;
    answer_request(q.request.get(), *known);
    queue_.pop_front();
  }
  if (queue_.empty()) {
    hide();
    return;
  }
  const Question& q = queue_.front();
  const std::string text = core::consent_question(q.origin, q.kinds);
  const std::string what = core::consent_subject(q.origin, q.kinds);
  gtk_label_set_text(GTK_LABEL(text_), text.c_str());
  name_widget(bar_, text);
  name_widget(allow_, "Allow " + what);
  name_widget(block_, "Block " + what);
  // An already visible bar means an answered question is being replaced by the next.
  if (gtk_widget_get_visible(bar_)) {
    announce_again(bar_);  // a queued question replaces the one answered
  } else {
    gtk_widget_show(bar_);
  }
  test_log("bar shown: " + text);
}

// The keyboard goes back to the page when it was in the bar.
void PromptBar::hide() {
  // Focus is read before hiding, because a hidden bar no longer holds it.
  const bool had_focus = gtk_widget_get_visible(bar_) && holds_focus(bar_);
  gtk_widget_hide(bar_);
  if (had_focus) focus_page(view_);
}

void PromptBar::decide_front(bool allow) {
  if (queue_.empty()) return;
  // Taken off the queue before answering, so show_front works on the questions behind it.
  Question q = std::move(queue_.front());
  queue_.pop_front();
  for (ConsentKind kind : q.kinds) store_->remember(q.origin, kind, allow);
  answer_request(q.request.get(), allow);
  test_log(std::string(allow ? "allowed" : "blocked") + " by the user: " + q.origin);
  show_front();
}

// Esc: the question goes unanswered (refused, not remembered), as if the page had not asked.
void PromptBar::dismiss_front() {
  if (queue_.empty()) return;
  Question q = std::move(queue_.front());
  queue_.pop_front();
  webkit_permission_request_deny(q.request.get());
  test_log("dismissed by the user: " + q.origin);
  show_front();
}

void PromptBar::drop_all() {
  // Every queued request is refused, whether shown or waiting, and none of them is stored.
  for (Question& q : queue_) webkit_permission_request_deny(q.request.get());
  queue_.clear();
  hide();
}

}  // namespace qm::shell::gtk
