// The opener's scope: reading entries, the URL test (case-sensitive globs over the whole text,
// deny before allow, `app` coverage) and the path test (links, canonical forms, separators).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "opener/path_scope.hpp"
#include "opener/path_variables.hpp"
#include "opener/scope_entry.hpp"
#include "opener/url_scope.hpp"

namespace qm::opener {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Only DESKTOP names a folder. Every other variable resolves to none.
std::optional<std::string> desktop_only(std::string_view name) {
  if (name == "DESKTOP") return "/home/ann/Desktop";
  return std::nullopt;
}

// A read error fails the test, and an empty Scope is returned so the test can carry on.
Scope scope_of(const std::vector<json>& allow, const std::vector<json>& deny = {}) {
  auto scope = read_scope(allow, deny, desktop_only);
  EXPECT_TRUE(scope) << scope.error();
  return scope ? std::move(*scope) : Scope{};
}

// Allows four URL schemes followed by any text.
const std::vector<json> kShippedAllow = {
    {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};

TEST(ScopeEntry, ReadsUrlAndPathShapesAndTheirAppForms) {
  using Kind = AppRule::Kind;
  struct Row {
    json value;
    bool url;
    Kind app;
    std::string program;
    std::optional<std::string> pattern;  // the compiled glob's text
  };
  // A missing or null `app` gives no_program, true gives any, false gives none, and a string names
  // a program. A string `url` wins over `path`, but a non-string `url` falls through to `path`.
  // `$NAME` is replaced by its folder. When there is none (HOME, or DESKTOPS, read as one name),
  // the entry is still read but has no pattern. A lower-case `$desktop` is not a variable at all.
  const Row rows[] = {
      {{{"url", "https://*"}}, true, Kind::no_program, "", "https://*"},
      {{{"url", "https://*"}, {"app", nullptr}}, true, Kind::no_program, "", "https://*"},
      {{{"url", "x"}, {"app", true}}, true, Kind::any, "", "x"},
      {{{"url", "x"}, {"app", false}}, true, Kind::none, "", "x"},
      {{{"url", "x"}, {"app", "firefox"}}, true, Kind::program, "firefox", "x"},
      {{{"url", "x"}, {"path", "/y"}}, true, Kind::no_program, "", "x"},  // first shape wins
      {{{"url", 5}, {"path", "/y"}}, false, Kind::no_program, "", "/y"},
      {{{"path", "/tmp/*"}, {"app", true}}, false, Kind::any, "", "/tmp/*"},
      {{{"path", "$DESKTOP/*.png"}}, false, Kind::no_program, "", "/home/ann/Desktop/*.png"},
      {{{"path", "$DESKTOP"}}, false, Kind::no_program, "", "/home/ann/Desktop"},
      {{{"path", "$HOME/x"}}, false, Kind::no_program, "", std::nullopt},  // names no folder
      {{{"path", "$DESKTOPS/x"}}, false, Kind::no_program, "", std::nullopt},
      {{{"path", "$desktop/x"}}, false, Kind::no_program, "", "$desktop/x"},  // no variable
  };
  for (const Row& row : rows) {
    auto entry = read_scope_entry(row.value, desktop_only);
    ASSERT_TRUE(entry) << row.value << ": " << entry.error();
    const AppRule* app = nullptr;
    std::optional<std::string> pattern;
    if (row.url) {
      const auto* url = std::get_if<UrlEntry>(&*entry);
      ASSERT_NE(url, nullptr) << row.value;
      app = &url->app;
      pattern = url->pattern.text();
    } else {
      const auto* path = std::get_if<PathEntry>(&*entry);
      ASSERT_NE(path, nullptr) << row.value;
      app = &path->app;
      // A path entry's pattern is optional, so `pattern` stays empty when the entry's variable had
      // no folder.
      if (path->pattern) pattern = path->pattern->text();
    }
    EXPECT_EQ(app->kind, row.app) << row.value;
    EXPECT_EQ(app->program, row.program) << row.value;
    EXPECT_EQ(pattern, row.pattern) << row.value;
  }
}

TEST(ScopeEntry, RefusesWhatFitsNoShapeAndBadGlobs) {
  const std::string no_shape = "data did not match any variant of untagged enum OpenerScopeEntry";
  const std::string no_app = "data did not match any variant of untagged enum OpenerApp";
  const std::pair<json, std::string> rows[] = {
      {"https://*", no_shape},
      {json::object(), no_shape},
      {{{"url", 5}}, no_shape},
      {{{"path", nullptr}}, no_shape},
      {{{"url", "x"}, {"app", 1}}, no_app},
      {{{"path", "/x"}, {"app", json::array()}}, no_app},
      {{{"url", "https://a**"}},
       "Pattern syntax error near position 8: recursive wildcards must form a single path "
       "component"},
      {{{"url", "https://***"}},
       "Pattern syntax error near position 10: wildcards are either regular `*` or recursive "
       "`**`"},
      {{{"url", "https://[a"}}, "Pattern syntax error near position 8: invalid range pattern"},
      {{{"path", "/tmp/[a"}}, "Pattern syntax error near position 5: invalid range pattern"},
  };
  for (const auto& [value, text] : rows) {
    auto entry = read_scope_entry(value, desktop_only);
    ASSERT_FALSE(entry) << value;
    EXPECT_EQ(entry.error(), text) << value;
  }
  // One bad entry in either list fails the whole scope.
  EXPECT_FALSE(read_scope(kShippedAllow, {json::object()}, desktop_only));
}

TEST(UrlScope, MatchesWholeTextsCaseSensitivelyAndAsksTheAppRule) {
  const Scope shipped = scope_of(kShippedAllow);
  const Scope any_app =
      scope_of({{{"url", "https://*"}, {"app", true}}}, {{{"url", "https://bad.example/*"}}});
  const Scope named = scope_of({{{"url", "https://*"}, {"app", "firefox"}},
                                {{"url", "https://example.com/?"}},
                                {{"url", "tel:[0-5]*"}},
                                {{"url", "https://off/*"}, {"app", false}},
                                {{"path", "*"}, {"app", true}}});
  struct Row {
    const Scope* scope;
    std::string url;
    std::optional<std::string> with;
    bool allowed;
  };
  // Globs must match the whole URL, so a leading space fails and `https:` alone fails. Scheme case
  // matters. `*` may match nothing, as with `tel:`, `?` matches one character and `[0-5]` a range.
  // A no_program rule covers only requests without a program, any covers all requests, a named
  // program covers only that exact name, and none covers no request. Deny entries apply only to
  // requests their app rule covers.
  const Row rows[] = {
      {&shipped, "https://example.com/a?b#c", std::nullopt, true},
      {&shipped, "http://example.com/", std::nullopt, true},
      {&shipped, "https://example.com/", "firefox", false},
      {&shipped, "https://example.com/", "inAppBrowser", false},
      {&shipped, "HTTPS://example.com/", std::nullopt, false},
      {&shipped, "file:///etc/passwd", std::nullopt, false},
      {&shipped, "data:text/plain,hi", std::nullopt, false},
      {&shipped, " https://example.com/", std::nullopt, false},
      {&shipped, "tel:", std::nullopt, true},
      {&shipped, "mailto:", std::nullopt, true},
      {&shipped, "https:", std::nullopt, false},
      {&any_app, "https://example.com/", "inAppBrowser", true},
      {&any_app, "https://example.com/", std::nullopt, true},
      {&any_app, "https://bad.example/x", std::nullopt, false},  // the deny entry covers it
      {&any_app, "https://bad.example/x", "firefox", true},      // its app does not
      {&named, "https://x/", "firefox", true},
      {&named, "https://x/", "Firefox", false},
      {&named, "https://x/", std::nullopt, false},
      {&named, "https://example.com/a", std::nullopt, true},
      {&named, "https://example.com/ab", std::nullopt, false},
      {&named, "tel:5", std::nullopt, true},
      {&named, "tel:6", std::nullopt, false},
      {&named, "https://off/x", std::nullopt, false},
      {&named, "anything", std::nullopt, false},  // path entries never match a URL
  };
  for (const Row& row : rows) {
    // The view points into the row's string, which outlives the call.
    const std::optional<std::string_view> with =
        row.with ? std::optional<std::string_view>(*row.with) : std::nullopt;
    EXPECT_EQ(url_allowed(*row.scope, row.url, with), row.allowed)
        << row.url << " with " << row.with.value_or("(none)");
  }
}

// Builds `dir` with files, a relative link at the root pointing into `dir`, and `dir/escape`, an
// absolute link to a file outside `dir`.
class PathScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qm-path-scope-XXXXXX";
    root_ = fs::canonical(mkdtemp(tmpl));
    fs::create_directories(root_ / "dir");
    for (const char* name : {"dir/file.txt", "dir/.hidden", "dir/secret.txt", "outside.txt"}) {
      std::ofstream(root_ / name) << "x";
    }
    // A relative link target is resolved from the folder the link sits in, here `root_`.
    fs::create_symlink("dir/file.txt", root_ / "relative-link");
    fs::create_symlink(root_ / "outside.txt", root_ / "dir/escape");
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string at(std::string_view rest) const { return root_.string() + std::string(rest); }

  fs::path root_;
};

TEST_F(PathScopeTest, ResolvesLinksAndCanonicalFormsBeforeMatching) {
  const Scope scope = scope_of({{{"path", at("/dir/*")}}}, {{{"path", at("/dir/secret*")}}});
  const std::pair<std::string, bool> rows[] = {
      {at("/dir/file.txt"), true},
      {at("/dir//./file.txt"), true},
      {at("/DIR/FILE.TXT"), true},   // absent, so matched as written, ignoring case
      {at("/relative-link"), true},  // its target is in the folder
      {at("/dir/escape"), false},    // its target is not
      {at("/dir/../outside.txt"), false},
      {at("/dir/sub/file.txt"), false},  // `*` stops at a separator
      {at("/dir/secret.txt"), false},    // denied
      {at("/dir/.hidden"), true},
      {"dir/file.txt", false},  // relative and absent here: matches no absolute pattern
      {at("/dir/file.txt") + std::string(1, '\0') + "x", false},
  };
  for (const auto& [path, allowed] : rows) {
    // An empty options argument and no program: only the path's resolved form decides.
    EXPECT_EQ(path_allowed(scope, path, std::nullopt, {}), allowed) << path;
  }
  // Passing `{true}` makes the same dot file refused even though the glob matches it.
  EXPECT_FALSE(path_allowed(scope, at("/dir/.hidden"), std::nullopt, {true}));
  // An existing path is resolved through its links.
  EXPECT_EQ(path_for_matching(at("/relative-link")), at("/dir/file.txt"));
  // A relative path that does not exist has `.`, doubled and trailing separators folded but is not
  // made absolute.
  EXPECT_EQ(path_for_matching("a//./b/"), "a/b");
}

// A request naming a program passes only if some path entry in the allow list has an app rule
// covering that program, even an entry whose pattern matches nothing. An app rule on a url entry
// does not count, and the path must still match an allow entry.
TEST_F(PathScopeTest, AnyPathEntryOfTheAllowListMayCoverTheProgram) {
  const Scope plain = scope_of({{{"path", at("/dir/*")}}});
  const Scope with_any =
      scope_of({{{"path", at("/dir/*")}}, {{"path", "/nowhere"}, {"app", true}}});
  const Scope url_app = scope_of({{{"path", at("/dir/*")}}, {{"url", "*"}, {"app", true}}});
  EXPECT_FALSE(path_allowed(plain, at("/dir/file.txt"), "gimp", {}));
  EXPECT_TRUE(path_allowed(with_any, at("/dir/file.txt"), "gimp", {}));
  EXPECT_FALSE(path_allowed(url_app, at("/dir/file.txt"), "gimp", {}));
  EXPECT_FALSE(path_allowed(with_any, at("/outside.txt"), "gimp", {}));
}

// A Windows machine's folders, as the path variables find them through the known folders.
PathVariableResolver windows_variables() {
  using F = platform::windows::WindowsFolder;
  shell::core::DirectoryEnvironment env;
  env.style = shell::core::PathStyle::windows;
  // Three known folders resolve and any other fails, so variables built on the others have no
  // folder.
  env.windows_folder = [](F folder) -> std::expected<std::string, std::string> {
    if (folder == F::Downloads) return "C:\\Users\\x\\Downloads";
    if (folder == F::Documents) return "C:\\Users\\x\\[Work]*";  // glob signs as names
    if (folder == F::RoamingAppData) return "C:\\Users\\x\\AppData\\Roaming";
    return std::unexpected("not here");
  };
  return base_directory_variables(env, {"com.corvane.tamsel.quenlow", "Quillmere"});
}

TEST(WindowsPathScope, WindowsPathsStayInTheirFolder) {
  constexpr auto W = shell::core::PathStyle::windows;
  // Forward slashes become backslashes, `.` and doubled separators fold, and a trailing separator
  // drops. A `\\?\` path without `..` loses its prefix, while one with `..` keeps the prefix and
  // has the `..` folded. A relative path is left as written.
  const std::pair<std::string, std::string> forms[] = {
      // Win32 drops each ".." with the name before it before looking anything up.
      {"C:\\Users\\x\\Downloads\\..\\..\\..\\Windows\\System32\\calc",
       "C:\\Windows\\System32\\calc"},
      {"C:/Users/x/Downloads//./a.txt", "C:\\Users\\x\\Downloads\\a.txt"},
      {"C:\\Users\\x\\Downloads\\", "C:\\Users\\x\\Downloads"},
      {"\\\\?\\C:\\Users\\x\\Downloads\\a.txt", "C:\\Users\\x\\Downloads\\a.txt"},
      {"\\\\?\\C:\\Users\\x\\Downloads\\..\\a.txt", "\\\\?\\C:\\Users\\x\\a.txt"},
      {"..\\..\\x", "..\\..\\x"},
  };
  for (const auto& [path, form] : forms) EXPECT_EQ(matching_form(path, W), form) << path;

  // With both separators allowed, a `\**` pattern also matches slash-separated paths. RUNTIME has
  // no folder here, so its entry covers nothing.
  auto scope = read_scope(
      {{{"path", "$DOWNLOAD\\**"}}, {{"path", "$RUNTIME\\**"}}, {{"path", "$DOCUMENT\\*"}}},
      {{{"path", "$DOWNLOAD\\Private\\**"}}}, windows_variables(),
      web::GlobSeparators::slash_and_backslash);
  ASSERT_TRUE(scope) << scope.error();
  // Matching ignores case, for deny entries too, and `..` is folded first, so climbing out of
  // Downloads fails. Another drive, or a path with no drive, fails. Glob signs inside a known
  // folder's own name are matched literally.
  const std::pair<std::string, bool> rows[] = {
      {"C:\\Users\\x\\Downloads\\a.txt", true},
      {"c:\\users\\X\\downloads\\A.TXT", true},
      {"C:/Users/x/Downloads/sub/a.txt", true},
      {"\\\\?\\C:\\Users\\x\\Downloads\\a.txt", true},
      {"C:\\Users\\x\\Downloads\\..\\..\\..\\Windows\\System32\\calc", false},
      {"C:\\Users\\x\\Downloads\\sub\\..\\..\\Documents\\a.txt", false},
      {"C:\\Users\\x\\Downloads\\Private\\a.txt", false},
      {"C:\\Users\\x\\Downloads\\PRIVATE\\a.txt", false},
      {"C:\\Users\\x\\Downloads\\y\\..\\Private\\a.txt", false},
      {"D:\\Users\\x\\Downloads\\a.txt", false},
      {"\\Users\\x\\Downloads\\a.txt", false},  // on whichever drive is current
      {"C:\\Users\\x\\Downloads", false},       // `**` names what is inside the folder
      {"C:\\Users\\x\\[Work]*\\a.txt", true},
      {"C:\\Users\\x\\W\\a.txt", false},       // the folder's "[Work]" is no set
      {"C:\\Users\\x\\[Work]\\a.txt", false},  // nor its "*" a wildcard
  };
  for (const auto& [path, allowed] : rows) {
    // Each row is turned into its matching form first, so the `..` and `\\?\` rows are judged in
    // their folded form.
    EXPECT_EQ(resolved_path_allowed(*scope, matching_form(path, W), std::nullopt, {}), allowed)
        << path;
  }
  // The per-app folders sit below the identifier; a variable with no folder matches nothing.
  const auto variables = windows_variables();
  // The per-app roaming folder is the known roaming folder with the identifier appended.
  EXPECT_EQ(variables("APPDATA"), "C:\\Users\\x\\AppData\\Roaming\\com.corvane.tamsel.quenlow");
  EXPECT_EQ(variables("RUNTIME"), std::nullopt);
}

}  // namespace
}  // namespace qm::opener
