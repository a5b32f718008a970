// Bridge dispatch: which text a call gets, and in which order the checks run.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <latch>
#include <thread>

#include "bridge/dispatcher.hpp"
#include "bridge/limits.hpp"
#include "bridge/page_text.hpp"
#include "config/test_policy.hpp"

namespace qm::bridge {
namespace {

struct Fixture : ::testing::Test {
  std::deque<std::function<void()>> main_queue;
  std::mutex mutex;
  std::condition_variable cv;
  Dispatcher dispatcher{
      std::make_shared<const access::AccessPolicy>(*config::build_policy("https://quillmere.com")),
      access::BuiltinOrigin("velmar://localhost"), [this](std::function<void()> fn) {
        std::lock_guard lock(mutex);
        main_queue.push_back(std::move(fn));
        cv.notify_all();
      }};
  std::shared_ptr<ResourceTable> resources = std::make_shared<ResourceTable>();
  int runs = 0;

  Fixture() {
    dispatcher.add_service(
        "app", {{"version", Command::Runs::MainThread, [this](CommandContext&) -> CommandResult {
                   ++runs;
                   return "0.1.7";
                 }}});
    dispatcher.add_service(
        "updater", {{"check", Command::Runs::Worker, [this](CommandContext& c) -> CommandResult {
                       auto t = c.args().get<std::uint64_t>("timeout");
                       if (!t) return std::unexpected(t.error());
                       ++runs;
                       return *t;
                     }}});
  }

  // Runs posted work as the window thread would until done() holds (false after 10 s idle).
  bool run_main_until(const std::function<bool()>& done) {
    while (!done()) {
      std::unique_lock lock(mutex);
      if (!cv.wait_for(lock, std::chrono::seconds(10), [&] { return !main_queue.empty(); })) {
        return false;
      }
      auto fn = std::move(main_queue.front());
      main_queue.pop_front();
      lock.unlock();
      fn();
    }
    return true;
  }

  // Dispatches and waits for the answer.
  CommandResult call(std::string payload, std::string url = "https://quillmere.com/",
                     std::string window = "main", bool top_level = true) {
    std::optional<CommandResult> result;
    Caller caller{window, window, "", url, 1, 1, top_level};
    dispatcher.dispatch(caller, payload, resources, nullptr,
                        [&](CommandResult r) { result = std::move(r); });
    run_main_until([&] { return result.has_value(); });
    return *result;
  }
};

TEST_F(Fixture, AnswersWithTheTextOfTheFirstFailingCheck) {
  struct Case {
    std::string payload, url, window;
    CommandResult expected;
    bool top_level = true;
  };
  const std::string w = "https://quillmere.com/";
  const Case cases[] = {
      {R"({"cmd":"plugin:app|version"})", w, "main", "0.1.7"},
      {R"({"cmd":"plugin:app|version"})", "velmar://localhost/index.html", "main", "0.1.7"},
      // The built-in page inside a frame, and an address this backend does not serve itself.
      {R"({"cmd":"plugin:app|version"})", "velmar://localhost/index.html", "main",
       std::unexpected("Command plugin:app|version not allowed by ACL"), false},
      {R"({"cmd":"plugin:app|version"})", "http://velmar.localhost/", "main",
       std::unexpected("Command plugin:app|version not allowed by ACL")},
      {R"({"cmd":"plugin:app|version"})", "http://quillmere.com/", "main",
       std::unexpected("Command plugin:app|version not allowed by ACL")},
      {R"({"cmd":"plugin:app|version"})", w, "other",
       std::unexpected("Command plugin:app|version not allowed by ACL")},
      // Refused by the policy before the service could say it has no such command.
      {R"({"cmd":"plugin:window|no_such_command"})", w, "main",
       std::unexpected("Command plugin:window|no_such_command not allowed by ACL")},
      // Granted, but no service offers it here.
      {R"({"cmd":"plugin:window|title"})", w, "main", std::unexpected("Command title not found")},
      {R"({"cmd":"open_thing"})", w, "main", std::unexpected("Command open_thing not found")},
      {R"({"cmd":"plugin:updater|check","args":{}})", w, "main",
       std::unexpected("invalid args `timeout` for command `check`: command check missing "
                       "required key timeout")},
      {R"({"cmd":"plugin:updater|check","args":{"timeout":"5"}})", w, "main",
       std::unexpected("invalid args `timeout` for command `check`: invalid type: string "
                       "\"5\", expected u64")},
      {R"({"cmd":"plugin:updater|check","args":{"timeout":5}})", w, "main", 5},
      {R"({"args":{}})", w, "main",
       std::unexpected("invalid bridge request: missing command name")},
      {R"({"cmd":"plugin:app"})", w, "main",
       std::unexpected("invalid bridge request: bad command key plugin:app")},
      {"not json", w, "main", std::unexpected("invalid bridge request: not a JSON object")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload + " from " + c.url + " in " + c.window);
    EXPECT_EQ(call(c.payload, c.url, c.window, c.top_level), c.expected);
  }
}

// With the key apart from the arguments, the caller and the key are checked first: a refused
// call's arguments are never read, whatever they are or however large.
TEST_F(Fixture, ChecksTheKeyBeforeReadingTheArguments) {
  struct Case {
    std::string key, args, url;
    CommandResult expected;
    bool refused_by_key;  // what a transport asks before sending large arguments
  };
  const std::string w = "https://quillmere.com/";
  const std::string frame = "https://ads.example/";
  const std::string huge(kMaxRequestBytes + 1, ' ');
  const auto acl = std::unexpected("Command plugin:app|version not allowed by ACL");
  const Case cases[] = {
      {"plugin:app|version", "", w, "0.1.7", false},
      {"plugin:app|version", "null", w, "0.1.7", false},
      {"plugin:updater|check", R"({"timeout":5})", w, 5, false},
      {"plugin:app|version", "{\"unclosed", w,
       std::unexpected("invalid bridge request: the arguments are not JSON"), false},
      {"plugin:app|version", huge, w, std::unexpected(std::string(kTooLarge)), false},
      {"plugin:app|version", "{\"unclosed", frame, acl, true},
      {"plugin:app|version", huge, frame, acl, true},
      {"", "{}", w, std::unexpected("invalid bridge request: missing command name"), true},
      {"plugin:app", "{}", w, std::unexpected("invalid bridge request: bad command key plugin:app"),
       true},
      {"plugin:window|title", huge, w, std::unexpected("Command title not found"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " " + c.args.substr(0, 20) + " from " + c.url);
    const Caller caller{"main", "main", "", c.url, 1, 1};
    std::optional<CommandResult> result;
    dispatcher.dispatch_call(caller, c.key, c.args, resources, nullptr,
                             [&](CommandResult r) { result = std::move(r); });
    // A worker command's answer comes through the window thread.
    ASSERT_TRUE(run_main_until([&] { return result.has_value(); }));
    EXPECT_EQ(*result, c.expected);
    EXPECT_EQ(dispatcher.refusal(caller, c.key),
              c.refused_by_key ? std::optional(c.expected.error()) : std::nullopt);
  }
}

// One page's calls waiting for the workers are bounded; another page's still get in, and every
// call is answered once.
TEST_F(Fixture, APageCannotQueueCallsWithoutEnd) {
  std::mutex m;
  std::condition_variable_any cv_gate;
  bool open = false;
  dispatcher.add_service("app", {{"name", Command::Runs::MainThread,
                                  [](CommandContext&) -> CommandResult { return "Quillmere"; }}});
  int answered = 0, refused = 0;
  auto send = [&](std::uint64_t page, std::string key) {
    dispatcher.dispatch_call(Caller{"main", "main", "", "https://quillmere.com/", page, 1}, key,
                             "{}", resources, nullptr, [&](CommandResult r) {
                               ++answered;
                               if (!r && r.error() == kTooManyWaiting) ++refused;
                             });
  };
  dispatcher.add_service(
      "updater", {{"download", Command::Runs::Worker, [&](CommandContext&) -> CommandResult {
                     std::unique_lock lock(m);
                     cv_gate.wait(lock, [&] { return open; });
                     return nullptr;
                   }}});
  for (std::size_t i = 0; i < kMaxWaitingPerPage + 10; ++i) send(1, "plugin:updater|download");
  EXPECT_EQ(refused, 10);
  EXPECT_EQ(answered, 10);
  send(2, "plugin:updater|download");  // another page
  send(1, "plugin:app|name");          // answered on the window thread, never waits
  EXPECT_EQ(refused, 10);
  EXPECT_EQ(answered, 11);
  {
    std::lock_guard lock(m);
    open = true;
  }
  cv_gate.notify_all();
  ASSERT_TRUE(
      run_main_until([&] { return answered == static_cast<int>(kMaxWaitingPerPage) + 12; }));
  // Answered calls leave their places: the page may call again.
  send(1, "plugin:updater|download");
  // Its task uses this test's locals: it must have run before they go.
  ASSERT_TRUE(
      run_main_until([&] { return answered == static_cast<int>(kMaxWaitingPerPage) + 13; }));
  EXPECT_EQ(refused, 10);
}

TEST(WorkerPool, RefusesTasksBeyondItsQueue) {
  std::latch release(1);
  WorkerPool pool(1, 1, 2);
  std::atomic<int> ran = 0;
  std::latch started(1);
  ASSERT_TRUE(pool.post([&] {
    started.count_down();
    release.wait();
    ++ran;
  }));
  started.wait();
  EXPECT_TRUE(pool.post([&] { ++ran; }));
  EXPECT_TRUE(pool.post([&] { ++ran; }));
  EXPECT_FALSE(pool.post([&] { ++ran; }));
  release.count_down();
  while (ran < 3) std::this_thread::yield();
  EXPECT_TRUE(pool.post([&] { ++ran; }));
}

TEST(PolicyUrl, FramesWithoutTheirOwnAddressUseTheirOrigin) {
  EXPECT_EQ(policy_url("https://quillmere.com/a?b#c", "https://quillmere.com"),
            "https://quillmere.com/a?b#c");
  EXPECT_EQ(policy_url("about:blank", "https://quillmere.com"), "https://quillmere.com/");
  EXPECT_EQ(policy_url("about:srcdoc", "https://quillmere.com"), "https://quillmere.com/");
  EXPECT_EQ(policy_url("https://quillmere.com/sandboxed", "null"), "null");
  EXPECT_EQ(policy_url("velmar://localhost/index.html", "velmar://localhost"),
            "velmar://localhost/index.html");
  // An address that does not belong to the origin the engine reports is never used.
  EXPECT_EQ(policy_url("https://quillmere.com/", "https://evil.example"), "https://evil.example/");
}

TEST(PageText, KeepsWhatFollowsANulAndReplacesBrokenUtf8) {
  using namespace std::string_literals;
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain text", "plain text"},
      {"a\0b\0\0c"s, "a" + r + "b" + r + r + "c"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"\xC3", r},                          // cut short
      {"\xC0\xAF", r + r},                  // overlong
      {"\xED\xA0\x80", r + r + r},          // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"x\xFFy", "x" + r + "y"},
  };
  for (const auto& c : cases) EXPECT_EQ(page_text(c.in), c.out) << c.in;
}

TEST(Channels, ArgumentsAndNumbering) {
  EXPECT_EQ(parse_channel_arg("__CHANNEL__:42"), 42u);
  for (const char* bad : {"__CHANNEL__:", "__CHANNEL__:x", "__CHANNEL__:99999999999", "42"}) {
    EXPECT_FALSE(parse_channel_arg(bad).has_value()) << bad;
  }
  EXPECT_FALSE(parse_channel_arg(42).has_value());

  struct Collect : ChannelSink {
    std::vector<nlohmann::json> got;
    void deliver(std::uint32_t id, std::string p) override {
      EXPECT_EQ(id, 7u);
      got.push_back(nlohmann::json::parse(p));
    }
  };
  auto sink = std::make_shared<Collect>();
  Channel ch(7, sink);
  ch.send("a");
  auto later = ch.reserve();
  ch.send("c");
  ch.send_at(later, "b");
  ch.end();
  EXPECT_EQ(sink->got, (std::vector<nlohmann::json>{{{"index", 0}, {"message", "a"}},
                                                    {{"index", 2}, {"message", "c"}},
                                                    {{"index", 1}, {"message", "b"}},
                                                    {{"index", 3}, {"end", true}}}));
}

TEST(ResourceTable, KindsAndClosing) {
  struct A : Resource {};
  struct B : Resource {};
  ResourceTable t;
  auto a = t.add(std::make_shared<A>());
  EXPECT_TRUE(t.get<A>(a).has_value());
  EXPECT_EQ(t.get<B>(a).error(), "The resource id " + std::to_string(a) + " is invalid.");
  EXPECT_TRUE(t.close(a).has_value());
  EXPECT_EQ(t.close(a).error(), "The resource id " + std::to_string(a) + " is invalid.");
  auto b = t.add(std::make_shared<B>());
  EXPECT_NE(a, b);  // ids are not reused
  auto page = t.page_stop();
  t.clear();
  EXPECT_FALSE(t.get<B>(b).has_value());
  // Clearing ends the page: what it started stops, what the next page starts does not.
  EXPECT_TRUE(page.stop_requested());
  EXPECT_FALSE(t.page_stop().stop_requested());
}

// Long commands (a server that never answers) run on threads of their own, at most
// `long_workers` at once; quick commands on the shared workers still answer, and clearing the
// page's table ends the long ones, queued ones included.
TEST_F(Fixture, LongCommandsNeverTakeTheSharedWorkers) {
  std::mutex m;
  std::condition_variable_any stalled;
  int running = 0, most = 0;
  dispatcher.add_service(
      "updater", {{"download", Command::Runs::LongWorker, [&](CommandContext& c) -> CommandResult {
                     std::unique_lock lock(m);
                     most = std::max(most, ++running);
                     stalled.notify_all();
                     stalled.wait(lock, c.page_stop(), [] { return false; });
                     --running;
                     return std::unexpected("stopped");
                   }}});
  const std::string payload = R"({"cmd":"plugin:updater|download"})";
  int answered = 0;
  for (int i = 0; i < 20; ++i) {
    dispatcher.dispatch(Caller{"main", "main", "", "https://quillmere.com/", 1, 1}, payload,
                        resources, nullptr, [&](CommandResult r) {
                          EXPECT_EQ(r, CommandResult(std::unexpected("stopped")));
                          ++answered;
                        });
  }
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(stalled.wait_for(lock, std::chrono::seconds(10), [&] { return running == 16; }));
  }
  // Both shared workers are free: a quick worker command answers.
  EXPECT_EQ(call(R"({"cmd":"plugin:updater|check","args":{"timeout":5}})"), 5);
  EXPECT_EQ(most, 16);

  resources->clear();
  ASSERT_TRUE(run_main_until([&] { return answered == 20; }));
}

// A service offered again while one of its commands runs on a worker: the running one finishes
// as it was (its closure alive), later calls get the new one.
TEST_F(Fixture, ACommandReplacedWhileItRunsFinishesAsItWas) {
  std::mutex m;
  std::condition_variable changed;
  bool running = false, released = false;
  const auto answering = [&](std::string answer) {
    return Command{"check", Command::Runs::Worker,
                   [&, answer = std::move(answer)](CommandContext&) -> CommandResult {
                     std::unique_lock lock(m);
                     running = true;
                     changed.notify_all();
                     changed.wait(lock, [&] { return released; });
                     return answer;
                   }};
  };
  dispatcher.add_service("updater", {answering(std::string(64, 'a'))});
  std::optional<CommandResult> first;
  dispatcher.dispatch(Caller{"main", "main", "", "https://quillmere.com/", 1, 1},
                      R"({"cmd":"plugin:updater|check"})", resources, nullptr,
                      [&](CommandResult r) { first = std::move(r); });
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return running; }));
  }
  dispatcher.add_service("updater", {answering(std::string(64, 'b'))});
  {
    const std::lock_guard lock(m);
    released = true;
    changed.notify_all();
  }
  ASSERT_TRUE(run_main_until([&] { return first.has_value(); }));
  EXPECT_EQ(first, CommandResult(std::string(64, 'a')));
  EXPECT_EQ(call(R"({"cmd":"plugin:updater|check"})"), std::string(64, 'b'));
}

}  // namespace
}  // namespace qm::bridge
