// The event bus and the `event` commands: who receives what, listeners going with their page,
// and the argument texts.
#include <gtest/gtest.h>

#include "command_fixture.hpp"
#include "shell/core/event_bus.hpp"
#include "shell/core/event_commands.hpp"

namespace qm::shell::core {
namespace {

using nlohmann::json;
using Kind = EventTarget::Kind;

// Any on either side reaches everything, and App reaches only App. Window and Webview of one label
// miss each other. WebviewWindow and AnyLabel reach both kinds of their label, and a different
// label never matches.
TEST(EventTarget, WhichListenersAnEventReaches) {
  // The labelled targets all carry "main", so only their kind tells them apart, while other_window
  // differs from main_window only by its label.
  const EventTarget any{}, app{Kind::App, ""}, main_window{Kind::Window, "main"},
      main_webview{Kind::Webview, "main"}, main_both{Kind::WebviewWindow, "main"},
      main_label{Kind::AnyLabel, "main"}, other_window{Kind::Window, "other"};
  struct Case {
    EventTarget listener, sent;
    bool reaches;
  };
  const Case cases[] = {
      {any, main_window, true},           {any, app, true},
      {main_window, any, true},           {app, any, true},
      {main_window, main_window, true},   {main_window, other_window, false},
      {main_window, main_webview, false}, {main_webview, main_window, false},
      {main_both, main_window, true},     {main_both, main_webview, true},
      {main_window, main_both, true},     {main_webview, main_both, true},
      {main_label, main_webview, true},   {main_window, main_label, true},
      {main_label, other_window, false},  {app, main_window, false},
      {main_window, app, false},          {app, app, true},
  };
  for (const auto& c : cases) {
    // On failure both targets print as JSON, the listener first, so a broken case can be read
    // without a debugger.
    EXPECT_EQ(target_accepts(c.listener, c.sent), c.reaches)
        << to_json(c.listener) << " <- " << to_json(c.sent);
  }
}

// kind is always required and label only for the labelled kinds. App drops any label it is given,
// so it compares equal to an App with an empty label. Error texts name the missing field or the
// unknown variant, and a non-object value is refused as a whole.
TEST(EventTarget, ReadsFromJson) {
  struct Case {
    json in;
    std::optional<EventTarget> target;
    std::string error;
  };
  const Case cases[] = {
      {{{"kind", "Any"}}, EventTarget{}, ""},
      {{{"kind", "Window"}, {"label", "main"}}, EventTarget::window("main"), ""},
      {{{"kind", "App"}, {"label", "ignored"}}, EventTarget{Kind::App, ""}, ""},
      {{{"kind", "Webview"}}, std::nullopt, "missing field `label`"},
      {{{"kind", "Tab"}, {"label", "x"}},
       std::nullopt,
       "unknown variant `Tab`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, "
       "`WebviewWindow`"},
      {{{"label", "main"}}, std::nullopt, "missing field `kind`"},
      {"main", std::nullopt, "invalid type: string \"main\", expected struct EventTarget"},
  };
  for (const auto& c : cases) {
    EventTarget t;
    // r converts to true on success and holds the message in error() otherwise. t is only compared
    // when r succeeded.
    auto r = read_json_value(c.in, t);
    if (c.target) {
      ASSERT_TRUE(r) << c.in << ": " << r.error();
      EXPECT_EQ(t, *c.target) << c.in;
    } else {
      ASSERT_FALSE(r) << c.in;
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

// Two page listeners in webview "main" wait on "saved" with handler numbers 11 and 22, plus one
// native handler. The "closed" listener must never fire, because nothing here emits it.
TEST(EventBus, DeliversToPageCallbacksAndNativeHandlers) {
  EventBus bus;
  auto top = std::make_shared<test::RecordingSink>();
  auto frame = std::make_shared<test::RecordingSink>();
  // listen_page returns the listener id, and every message delivered to that listener carries the
  // same id under "id".
  auto a = bus.listen_page("saved", EventTarget::any(), "main", top, 11);
  auto b = bus.listen_page("saved", EventTarget::window("other"), "main", frame, 22);
  std::vector<Event> native;
  bus.listen_native("saved", EventTarget::window("main"),
                    [&](const Event& e) { native.push_back(e); });
  bus.listen_page("closed", EventTarget::any(), "main", top, 33);

  // emit_to for window main reaches a (Any) and the native handler (window main), but not b
  // (window other). The plain emit then reaches all three, so top gets 2 messages, frame 1 and
  // native 2.
  bus.emit_to(EventTarget::window("main"), "saved", {{"n", 1}});
  bus.emit("saved", "all");

  ASSERT_EQ(top->delivered.size(), 2u);
  // Each delivery pairs the handler number given at listen time with a message holding event, id
  // and payload.
  EXPECT_EQ(top->delivered[0],
            std::pair(11u, json{{"event", "saved"}, {"id", a}, {"payload", {{"n", 1}}}}));
  EXPECT_EQ(top->delivered[1].second["payload"], "all");
  ASSERT_EQ(frame->delivered.size(), 1u);  // the window `other` was not sent the first
  EXPECT_EQ(frame->delivered[0].second["id"], b);
  ASSERT_EQ(native.size(), 2u);
  EXPECT_EQ(native[0].payload, json({{"n", 1}}));
}

// unlisten_page removes a listener only when both the event name and the owning webview match.
// forget_webview drops every listener of that webview. In the end only handler 2, owned by
// "other", is left to receive the emit.
TEST(EventBus, ListenersGoWithTheirPageOrWhenUnlistened) {
  EventBus bus;
  auto sink = std::make_shared<test::RecordingSink>();
  auto mine = bus.listen_page("e", EventTarget::any(), "main", sink, 1);
  auto theirs = bus.listen_page("e", EventTarget::any(), "other", sink, 2);
  EXPECT_FALSE(bus.unlisten_page("e", theirs, "main"));  // another webview's listener
  EXPECT_FALSE(bus.unlisten_page("f", mine, "main"));    // another event's name
  EXPECT_TRUE(bus.unlisten_page("e", mine, "main"));
  bus.listen_page("e", EventTarget::any(), "main", sink, 3);
  // This removes the listener with handler 3 that was just added for "main".
  bus.forget_webview("main");
  bus.emit("e", nullptr);
  ASSERT_EQ(sink->delivered.size(), 1u);
  EXPECT_EQ(sink->delivered[0].first, 2u);
}

// The ping handler removes itself and emits from inside its own call, so the bus must accept being
// changed and used during delivery. The second ping finds no listener, so pongs stays at 1.
TEST(EventBus, NativeHandlersMayUseTheBusWhileHandling) {
  EventBus bus;
  int pongs = 0;
  bus.listen_native("ping", EventTarget::any(), [&](const Event& e) {
    // e.id is the id of this handler's own listener, which is why removing it stops the second
    // ping.
    bus.unlisten(e.id);
    bus.emit("pong", nullptr);
  });
  bus.listen_native("pong", EventTarget::any(), [&](const Event&) { ++pongs; });
  bus.emit("ping", nullptr);
  bus.emit("ping", nullptr);
  EXPECT_EQ(pongs, 1);
}

// The commands run against a test page whose sink collects deliveries. listen returns the id, emit
// and emit_to deliver to it, and unlisten answers null whether or not the listener still exists.
TEST(EventCommands, ListenEmitAndUnlistenFromAPage) {
  auto bus = std::make_shared<EventBus>();
  auto family = event_commands(bus);
  test::Page page;
  auto id =
      test::run(family, "listen",
                {{"event", "app:saved"}, {"target", {{"kind", "Any"}}}, {"handler", 7}}, page);
  ASSERT_TRUE(id) << id.error();
  ASSERT_TRUE(test::run(family, "emit", {{"event", "app:saved"}, {"payload", {1, 2}}}, page));
  // The listener's target is Any, so an emit_to aimed at window main still reaches it. No payload
  // is given, so the payload is delivered as null.
  ASSERT_TRUE(test::run(
      family, "emit_to",
      {{"target", {{"kind", "Window"}, {"label", "main"}}}, {"event", "app:saved"}}, page));
  ASSERT_EQ(page.sink->delivered.size(), 2u);
  EXPECT_EQ(page.sink->delivered[0],
            std::pair(7u, json{{"event", "app:saved"}, {"id", *id}, {"payload", {1, 2}}}));
  EXPECT_EQ(page.sink->delivered[1].second["payload"], nullptr);

  EXPECT_EQ(test::run(family, "unlisten", {{"event", "app:saved"}, {"eventId", *id}}, page),
            json(nullptr));
  // Again: already gone is fine.
  EXPECT_EQ(test::run(family, "unlisten", {{"event", "app:saved"}, {"eventId", *id}}, page),
            json(nullptr));
  // With the listener gone, this emit delivers nothing and the count stays at 2.
  test::run(family, "emit", {{"event", "app:saved"}}, page);
  EXPECT_EQ(page.sink->delivered.size(), 2u);
}

// Each error begins "invalid args `name` for command `cmd`: " and then gives the detail. Event
// names refuse spaces and the empty name. handler must fit a u32, so -1 fails, and eventId must be
// a number, not a numeric string.
TEST(EventCommands, ArgumentErrors) {
  auto family = event_commands(std::make_shared<EventBus>());
  const json any = {{"kind", "Any"}};
  struct Case {
    std::string command;
    json args;
    std::string error;
  };
  const Case cases[] = {
      {"listen",
       {{"event", "a b"}, {"target", any}, {"handler", 1}},
       "invalid args `event` for command `listen`: event names may hold only letters, digits, "
       "`-`, `/`, `:` and `_`"},
      {"emit",
       {{"event", ""}},
       "invalid args `event` for command `emit`: event names may hold only letters, digits, "
       "`-`, `/`, `:` and `_`"},
      {"listen",
       {{"event", "a"}, {"handler", 1}},
       "invalid args `target` for command `listen`: command listen missing required key target"},
      {"listen",
       {{"event", "a"}, {"target", any}, {"handler", -1}},
       "invalid args `handler` for command `listen`: invalid value: integer `-1`, expected u32"},
      {"emit_to",
       {{"event", "a"}, {"target", {{"kind", "Window"}}}},
       "invalid args `target` for command `emit_to`: missing field `label`"},
      {"unlisten",
       {{"event", "a"}, {"eventId", "1"}},
       "invalid args `eventId` for command `unlisten`: invalid type: string \"1\", expected u32"},
  };
  for (const auto& c : cases) {
    // These runs pass no page, so every case must fail while its arguments are being read.
    auto r = test::run(family, c.command, c.args);
    ASSERT_FALSE(r) << c.command << " " << c.args;
    EXPECT_EQ(r.error(), c.error);
  }
}

}  // namespace
}  // namespace qm::shell::core
