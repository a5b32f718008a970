// The core command table (tests/core_commands/*.json, named by QM_CORE_COMMANDS) against the
// shipped quillmere.exe with the stand-in runtime: every row called from the workbench document
// through the stand-in's web messages, its answer matched as the Linux end-to-end test matches
// it (the table's README), with the row's `windows` answer where it has one. The facts a row
// names are measured from this process, outside the program.
#include <gtest/gtest.h>
#include <windows.h>
// windows.h first: these rely on its types.
#include <shellscalingapi.h>

#include <expected>
#include <filesystem>
#include <map>
#include <thread>

#include "shell_run.hpp"

namespace qm::windows_test {
namespace {

// QM_CORE_COMMANDS holds a host Unix path. Adding "Z:" and turning slashes into backslashes
// reaches it through Wine's Z: drive, which maps the host root.
std::filesystem::path table_folder() {
  const char* unix_path = std::getenv("QM_CORE_COMMANDS");
  std::wstring folder = L"Z:" + platform::windows::to_wide(unix_path ? unix_path : "");
  std::replace(folder.begin(), folder.end(), L'/', L'\\');
  return folder;
}

Json size_json(const RECT& r) {
  return {{"width", r.right - r.left}, {"height", r.bottom - r.top}};
}

Json corner_json(const RECT& r) {
  return {{"x", r.left}, {"y", r.top}};
}

// The scale factor is the effective DPI over 96, so 144 DPI gives 1.5. If the DPI query fails, dpi
// stays 96 and the factor is 1.0.
Json monitor_json(HMONITOR monitor) {
  MONITORINFOEXW mi{};
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(monitor, &mi);
  UINT dpi = 96, unused = 96;
  GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi, &unused);
  return {{"name", utf8(mi.szDevice)},
          {"size", size_json(mi.rcMonitor)},
          {"position", corner_json(mi.rcMonitor)},
          {"workArea", {{"position", corner_json(mi.rcWork)}, {"size", size_json(mi.rcWork)}}},
          {"scaleFactor", dpi / 96.0}};
}

// What the README's facts are, for the program's main window.
Json facts_of(HWND hwnd) {
  // The inner position is the client origin (0, 0) converted to screen coordinates. The outer
  // rectangle's corner gives the outer position.
  RECT client{}, outer{};
  GetClientRect(hwnd, &client);
  GetWindowRect(hwnd, &outer);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  std::vector<HMONITOR> monitors;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR m, HDC, LPRECT, LPARAM lp) -> BOOL {
        reinterpret_cast<std::vector<HMONITOR>*>(lp)->push_back(m);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&monitors));
  // Monitor facts are given only when exactly one monitor exists. Otherwise a row that names a
  // monitor fact is compared against the string "several monitors".
  return {{"inner_size", size_json(client)},
          {"outer_size", size_json(outer)},
          {"inner_position", {{"x", origin.x}, {"y", origin.y}}},
          {"outer_position", corner_json(outer)},
          {"monitor", monitors.size() == 1 ? monitor_json(monitors[0]) : Json("several monitors")}};
}

// A matcher is a one-key object whose key starts with "$", for example {"$any": "string"}.
bool is_matcher(const Json& v) {
  return v.is_object() && v.size() == 1 && v.begin().key().starts_with("$");
}

// Replaces each {"$kept": name} found anywhere in a step's arguments with the answer an earlier
// step kept under that name. Other matchers are left as they are. An unknown name makes at()
// throw.
Json substitute(const Json& v, const std::map<std::string, Json>& kept) {
  if (is_matcher(v) && v.begin().key() == "$kept") return kept.at(v.begin().value());
  Json out = v;
  if (v.is_object() || v.is_array()) {
    for (auto it = out.begin(); it != out.end(); ++it) *it = substitute(*it, kept);
  }
  return out;
}

// "integer" accepts only integral JSON numbers. An unknown type name never matches.
bool of_type(const Json& v, const std::string& type) {
  if (type == "null") return v.is_null();
  if (type == "boolean") return v.is_boolean();
  if (type == "number") return v.is_number();
  if (type == "integer") return v.is_number_integer();
  if (type == "string") return v.is_string();
  if (type == "array") return v.is_array();
  if (type == "object") return v.is_object();
  return false;
}

// Why got does not match want, or nothing.
std::optional<std::string> mismatch(const Json& want, const Json& got, const Json& facts,
                                    const std::map<std::string, Json>& kept,
                                    const std::string& where) {
  // "$kept" compares against a saved answer and "$outside" against a fact measured from this
  // process, both recursively. "$error" never reaches this point because the test loop handles it
  // first.
  if (is_matcher(want)) {
    const std::string kind = want.begin().key();
    const Json& arg = want.begin().value();
    if (kind == "$any") {
      if (of_type(got, arg)) return std::nullopt;
      return where + ": " + got.dump() + " is not of type " + arg.get<std::string>();
    }
    if (kind == "$kept") return mismatch(kept.at(arg), got, facts, kept, where);
    if (kind == "$outside")
      return mismatch(facts.at(arg.get<std::string>()), got, facts, kept, where);
    return where + ": unknown matcher " + kind;
  }
  const auto differ = [&] { return where + ": " + got.dump() + " is not " + want.dump(); };
  if (want.is_object()) {
    // An object must have exactly the wanted keys: the sizes must be equal and every wanted key
    // present, so any extra key in the answer is a mismatch.
    if (!got.is_object() || got.size() != want.size()) return differ();
    for (auto it = want.begin(); it != want.end(); ++it) {
      if (!got.contains(it.key())) return differ();
      if (auto why = mismatch(*it, got[it.key()], facts, kept, where + "." + it.key())) return why;
    }
    return std::nullopt;
  }
  if (want.is_array()) {
    if (!got.is_array() || got.size() != want.size()) return differ();
    for (std::size_t i = 0; i < want.size(); ++i) {
      if (auto why = mismatch(want[i], got[i], facts, kept, where + "[" + std::to_string(i) + "]"))
        return why;
    }
    return std::nullopt;
  }
  // Numbers are compared as doubles, so an integer 2 and a float 2.0 match.
  if (want.is_number() && got.is_number()) {
    return want.get<double>() == got.get<double>() ? std::nullopt : std::optional(differ());
  }
  return want == got ? std::nullopt : std::optional(differ());
}

// A row's steps, each with the answer expected on Windows.
std::vector<Json> steps_of(const Json& row) {
  // A row with "steps" runs each of them in order. Otherwise the row itself is the only step. A
  // step's `windows` block replaces its expected answer.
  std::vector<Json> steps;
  if (row.contains("steps")) {
    for (const Json& s : row["steps"]) steps.push_back(s);
  } else {
    steps.push_back(row);
  }
  for (Json& s : steps) {
    if (s.contains("windows")) s["expect"] = s["windows"]["expect"];
  }
  return steps;
}

class CoreCommands : public testing::Test {
 protected:
  // One program for the whole table, as on Linux: rows run in file order in one page.
  static void SetUpTestSuite() {
    // The handler is created before the run and deleted after it.
    handler_ = new RecorderOpensHttps;
    run_ = new ShellRun;
  }
  static void TearDownTestSuite() {
    delete run_;
    delete handler_;
  }

  void SetUp() override {
    // A run that cannot be driven skips every test. The workbench document and its token are
    // fetched once and then shared by all tests through these statics.
    if (auto why = run_->not_driveable()) GTEST_SKIP() << *why;
    if (!token_) {
      doc_ = *run_->document_of(1);
      token_ = greet(*run_, 1, doc_, "https://quillmere.com", "table");
      ASSERT_TRUE(token_.has_value()) << "the workbench document got no token";
    }
  }

  // The answer to one call from the workbench document: the value, or the refusal's text.
  std::expected<Json, std::string> call(const std::string& cmd, const Json& args) {
    // Ids keep rising across all calls, so each reply is matched to its own call.
    const int id = next_id_++;
    send_call(*run_, 1, doc_, *token_, id, cmd, args);
    const auto reply = reply_to(*run_, 1, id);
    if (!reply) return std::unexpected("no answer");
    if (!reply->ok) return std::unexpected(reply->text);
    return Json::parse(reply->text);
  }

  static RecorderOpensHttps* handler_;
  static ShellRun* run_;
  static std::optional<std::string> token_;
  static std::int64_t doc_;
  static int next_id_;
};

RecorderOpensHttps* CoreCommands::handler_ = nullptr;
ShellRun* CoreCommands::run_ = nullptr;
std::optional<std::string> CoreCommands::token_;
std::int64_t CoreCommands::doc_ = 0;
int CoreCommands::next_id_ = 1;

TEST_F(CoreCommands, EveryRowAnswersAsTheTableSays) {
  // The directory listing order is not fixed, so the table files are sorted to run the rows in a
  // stable order.
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(table_folder())) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << "no table in " << table_folder();
  HWND hwnd = run_->main_window();
  ASSERT_NE(hwnd, nullptr);
  for (const auto& file : files) {
    const Json rows = Json::parse(read_file(file.wstring()));
    for (const Json& row : rows) {
      SCOPED_TRACE(file.filename().string() + ": " + row["name"].get<std::string>());
      // Kept answers belong to one row only. A name a step saves is visible to the later steps of
      // that row, not to other rows.
      std::map<std::string, Json> kept;
      int index = 0;
      for (const Json& step : steps_of(row)) {
        const std::string cmd = step["call"];
        const std::string where = "step " + std::to_string(index++) + " (" + cmd + ")";
        const auto answer = call(cmd, substitute(step.value("args", Json::object()), kept));
        const Json& want = step["expect"];
        // An expected refusal must come with exactly the given text. An answer given instead fails
        // the step.
        if (is_matcher(want) && want.begin().key() == "$error") {
          if (answer) {
            ADD_FAILURE() << where << ": answered " << answer->dump() << ", not refused";
          } else {
            EXPECT_EQ(answer.error(), want.begin().value().get<std::string>()) << where;
          }
          continue;
        }
        if (!answer) {
          ADD_FAILURE() << where << ": refused: " << answer.error();
          continue;
        }
        // Facts are measured again after each call, since a command may move or resize the window.
        if (auto why = mismatch(want, *answer, facts_of(hwnd), kept, where)) ADD_FAILURE() << *why;
        // An answer is kept only if it was not refused, and it is kept even when it failed to
        // match.
        if (step.contains("keep")) kept[step["keep"]] = *answer;
      }
    }
  }
}

}  // namespace
}  // namespace qm::windows_test
