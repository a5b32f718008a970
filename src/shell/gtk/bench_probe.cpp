/*
 * Test builds only: records the arrival time of each bridge call and each raw echo message,
 * keeping one list per kind. take_summary turns each list into the median and 99th percentile of
 * the gaps between consecutive arrivals, then empties both lists. The raw echo handler marks each
 * message before it answers.
 */
#include "shell/gtk/bench_probe.hpp"

#ifdef QUILLMERE_TEST_BUILD
#include <algorithm>

namespace qm::shell::gtk::bench_probe {

namespace {

using Clock = std::chrono::steady_clock;
std::vector<Clock::time_point> g_marks[2];

nlohmann::json summarize(std::vector<Clock::time_point>& marks) {
  std::vector<double> gaps;
  for (std::size_t i = 1; i < marks.size(); ++i) {
    gaps.push_back(std::chrono::duration<double, std::micro>(marks[i] - marks[i - 1]).count());
  }
  // The marks are dropped even when fewer than two came, so the next summary starts fresh.
  marks.clear();
  if (gaps.empty()) return {{"count", 0}};
  std::ranges::sort(gaps);
  // Index by truncation: with 5 gaps, p50 is index 2 and p99 is index 3 (0.99 × 4 = 3.96).
  auto at = [&](double q) { return gaps[static_cast<std::size_t>(q * (gaps.size() - 1))]; };
  return {{"count", gaps.size()}, {"p50_us", at(0.5)}, {"p99_us", at(0.99)}};
}

gboolean on_raw(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                gpointer) {
  mark(Kind::Raw);
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

}  // namespace

void mark(Kind kind) {
  g_marks[static_cast<int>(kind)].push_back(Clock::now());
}

nlohmann::json take_summary() {
  return {{"bridge", summarize(g_marks[0])}, {"raw", summarize(g_marks[1])}};
}

void install_raw_echo(WebKitUserContentManager* content) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "qmRawEcho",
                                                                         nullptr);
  g_signal_connect(content, "script-message-with-reply-received::qmRawEcho", G_CALLBACK(on_raw),
                   nullptr);
}

}  // namespace qm::shell::gtk::bench_probe
#endif
