/*
 * Builds the window and webview command families over a WindowQueries backend. Each command picks
 * its target through target_label, which uses the "label" argument or else the caller's own label.
 * It then reads a snapshot of facts and answers with the to_json helpers. getter and flag generate
 * most of the commands from a lambda or a member pointer, and every command runs on the main
 * thread. Only the two toggles change anything, and each acts only on facts it has just read.
 */
#include "shell/core/window_commands.hpp"

#include <functional>
#include <utility>

namespace qm::shell::core {

namespace {

using bridge::Command;
using bridge::CommandContext;
using bridge::CommandResult;

// The window or webview a command is about: `label` if given, else the caller's own.
std::expected<std::string, std::string> target_label(const CommandContext& c,
                                                     const std::string& own) {
  // A malformed label is an error; a missing or null one falls back to the caller's own label.
  auto label = c.args().get_optional<std::string>("label");
  if (!label) return std::unexpected(label.error());
  return label->value_or(own);
}

// An unknown label becomes an error that names the label.
std::expected<WindowFacts, std::string> window_of(const CommandContext& c,
                                                  const WindowQueries& windows) {
  auto label = target_label(c, c.caller().window_label);
  if (!label) return std::unexpected(label.error());
  auto facts = windows.window(*label);
  if (!facts) return std::unexpected("window `" + *label + "` not found");
  return std::move(*facts);
}

// Scans every webview and takes the first whose label matches; the window it belongs to plays no
// part in the match.
std::expected<WebviewFacts, std::string> webview_of(const CommandContext& c,
                                                    const WindowQueries& windows) {
  auto label = target_label(c, c.caller().webview_label);
  if (!label) return std::unexpected(label.error());
  for (auto& w : windows.webviews())
    if (w.label == *label) return std::move(w);
  return std::unexpected("webview `" + *label + "` not found");
}

// Answers JSON null when there is no monitor.
nlohmann::json optional_json(const std::optional<MonitorInfo>& m) {
  return m ? to_json(*m) : nlohmann::json(nullptr);
}

using Getter = std::function<nlohmann::json(const WindowFacts&)>;

// One getter a window answers from its facts.
Command getter(std::string name, std::shared_ptr<WindowQueries> windows, Getter get) {
  // Fetches the window's facts once per call, then hands them to get; a failed lookup never
  // reaches get.
  return {std::move(name), Command::Runs::MainThread,
          [windows = std::move(windows), get = std::move(get)](CommandContext& c) -> CommandResult {
            auto facts = window_of(c, *windows);
            if (!facts) return std::unexpected(facts.error());
            return get(*facts);
          }};
}

// Answers the member as a JSON boolean; for example, &WindowFacts::focused answers true or false.
Command flag(std::string name, std::shared_ptr<WindowQueries> windows, bool WindowFacts::*member) {
  return getter(std::move(name), std::move(windows),
                [member](const WindowFacts& f) { return nlohmann::json(f.*member); });
}

}  // namespace

// Every command shares the one backend pointer, each lambda keeping its own copy of the
// shared_ptr.
std::vector<bridge::Command> window_commands(std::shared_ptr<WindowQueries> windows) {
  auto& w = windows;
  std::vector<Command> commands = {
      getter("title", w, [](const WindowFacts& f) { return nlohmann::json(f.title); }),
      getter("inner_size", w, [](const WindowFacts& f) { return to_json(f.inner_size); }),
      getter("outer_size", w, [](const WindowFacts& f) { return to_json(f.outer_size); }),
      getter("inner_position", w, [](const WindowFacts& f) { return to_json(f.inner_position); }),
      getter("outer_position", w, [](const WindowFacts& f) { return to_json(f.outer_position); }),
      getter("scale_factor", w,
             [](const WindowFacts& f) { return nlohmann::json(f.scale_factor); }),
      getter("theme", w, [](const WindowFacts& f) { return nlohmann::json(theme_name(f.theme)); }),
      getter("current_monitor", w, [](const WindowFacts& f) { return optional_json(f.monitor); }),
      getter("activity_name", w,
             [](const WindowFacts& f) {
               // null when the window has no activity name.
               return f.activity_name ? nlohmann::json(*f.activity_name) : nlohmann::json();
             }),
      // Windows here belong to no scene: that is a notion of another platform's window system.
      getter("scene_identifier", w, [](const WindowFacts&) { return nlohmann::json(); }),
      flag("is_always_on_top", w, &WindowFacts::always_on_top),
      flag("is_closable", w, &WindowFacts::closable),
      flag("is_decorated", w, &WindowFacts::decorated),
      flag("is_enabled", w, &WindowFacts::enabled),
      flag("is_focused", w, &WindowFacts::focused),
      flag("is_fullscreen", w, &WindowFacts::fullscreen),
      flag("is_maximizable", w, &WindowFacts::maximizable),
      flag("is_maximized", w, &WindowFacts::maximized),
      flag("is_minimizable", w, &WindowFacts::minimizable),
      flag("is_minimized", w, &WindowFacts::minimized),
      flag("is_resizable", w, &WindowFacts::resizable),
      flag("is_visible", w, &WindowFacts::visible),
  };

  // The labels go out as a JSON array of strings.
  commands.push_back({"get_all_windows", Command::Runs::MainThread,
                      [w](CommandContext&) -> CommandResult { return w->window_labels(); }});
  commands.push_back(
      {"available_monitors", Command::Runs::MainThread, [w](CommandContext&) -> CommandResult {
         // An empty array when the backend reports no monitors.
         auto all = nlohmann::json::array();
         for (const auto& m : w->monitors()) all.push_back(to_json(m));
         return all;
       }});
  commands.push_back(
      {"primary_monitor", Command::Runs::MainThread,
       [w](CommandContext&) -> CommandResult { return optional_json(w->primary_monitor()); }});
  commands.push_back(
      {"monitor_from_point", Command::Runs::MainThread, [w](CommandContext& c) -> CommandResult {
         // Both coordinates are required, in physical screen pixels.
         auto x = c.args().get<double>("x");
         if (!x) return std::unexpected(x.error());
         auto y = c.args().get<double>("y");
         if (!y) return std::unexpected(y.error());
         // With a monitor at (1920, 0) of size 1920x1080, the point (1920, 500) falls on it and
         // (3840, 500) does not, so the answer there is null.
         return optional_json(monitor_at(w->monitors(), *x, *y));
       }});
  commands.push_back(
      {"cursor_position", Command::Runs::MainThread, [w](CommandContext&) -> CommandResult {
         // Sent as an object {"x": ..., "y": ...}.
         auto [x, y] = w->cursor_position();
         return nlohmann::json{{"x", x}, {"y", y}};
       }});
  // The title bar's double click: only a window the user may resize changes its state.
  commands.push_back({"internal_toggle_maximize", Command::Runs::MainThread,
                      [w](CommandContext& c) -> CommandResult {
                        auto label = target_label(c, c.caller().window_label);
                        if (!label) return std::unexpected(label.error());
                        auto facts = w->window(*label);
                        if (!facts) return std::unexpected("window `" + *label + "` not found");
                        // A window that is resizable but not maximizable is left as it is. Either
                        // way the command answers null.
                        if (facts->resizable && facts->maximizable)
                          w->set_maximized(*label, !facts->maximized);
                        return nullptr;
                      }});
  return commands;
}

// Shares the same backend pointer as window_commands when built from it.
std::vector<bridge::Command> webview_commands(std::shared_ptr<WindowQueries> windows) {
  auto& w = windows;
  std::vector<Command> commands;
  commands.push_back(
      {"get_all_webviews", Command::Runs::MainThread, [w](CommandContext&) -> CommandResult {
         auto all = nlohmann::json::array();
         for (const auto& v : w->webviews())
           all.push_back({{"windowLabel", v.window_label}, {"label", v.label}});
         return all;
       }});
  commands.push_back(
      {"webview_position", Command::Runs::MainThread, [w](CommandContext& c) -> CommandResult {
         auto v = webview_of(c, *w);
         if (!v) return std::unexpected(v.error());
         // The position is measured within the webview's window, not on the screen.
         return to_json(v->position);
       }});
  commands.push_back(
      {"webview_size", Command::Runs::MainThread, [w](CommandContext& c) -> CommandResult {
         auto v = webview_of(c, *w);
         if (!v) return std::unexpected(v.error());
         return to_json(v->size);
       }});
  // With developer tools off in the webview's settings the toggle does nothing.
  commands.push_back({"internal_toggle_devtools", Command::Runs::MainThread,
                      [w](CommandContext& c) -> CommandResult {
                        auto v = webview_of(c, *w);
                        if (!v) return std::unexpected(v.error());
                        // A webview whose settings forbid developer tools is left alone, and the
                        // command still succeeds.
                        if (v->devtools) w->toggle_devtools(v->label);
                        return nullptr;
                      }});
  return commands;
}

}  // namespace qm::shell::core
