#pragma once
// The stand-in runtime's link to the test: what the shell asked goes to a log, one JSON object a
// line; what the page or engine does comes from a command file the test appends lines to. Both
// live in the folder QM_STANDIN_DIR names (log.jsonl, commands.jsonl); without it nothing is
// logged and no command arrives. Engine work runs on the thread that made the environment,
// through its message queue: completions and events are never called inline.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "webview2_include.hpp"

namespace qm::standin {

using Json = nlohmann::ordered_json;

class Host {
 public:
  // Made on the first call, on the calling thread (the caller's UI thread).
  static Host& get();

  void log(Json entry);
  // Runs the task from the thread's message queue, after the current call has returned.
  void post(std::function<void()> task);
  // Engine steps (events, commands) run one per message, in order; a paused queue waits for
  // resume (a deferral not yet completed).
  void step(std::function<void()> task);
  // Steps that run before any other queued one, in the given order (the rest of an event
  // sequence that has begun).
  void next(std::vector<std::function<void()>> tasks);
  void pause() { ++paused_; }
  void resume();
  void on_command(std::function<void(const Json&)> handler) { command_ = std::move(handler); }

 private:
  Host();
  static LRESULT CALLBACK window_proc(HWND, UINT, WPARAM, LPARAM);
  void poll_commands();
  void run_next_step();

  HWND window_ = nullptr;
  std::wstring folder_;
  std::size_t commands_read_ = 0;  // bytes of commands.jsonl already taken
  std::deque<std::function<void()>> steps_;
  bool step_posted_ = false;
  int paused_ = 0;
  std::function<void(const Json&)> command_;
};

}  // namespace qm::standin
