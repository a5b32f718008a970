// Path texts and the well-known folders, resolved from a made-up environment.
#include <gtest/gtest.h>

#include "command_fixture.hpp"
#include "shell/core/path_commands.hpp"
#include "shell/core/path_ops.hpp"

namespace qm::shell::core {
namespace {

using nlohmann::json;

// Normalizing is purely lexical and reads no file system. Empty becomes ".", a trailing slash is
// kept, and runs of slashes collapse to one. ".." cancels the component before it, stays when a
// relative path has nothing left to cancel, and is dropped at the root.
TEST(PathOps, LexicalOperations) {
  struct Case {
    std::string path, normalized;
  };
  // Trace "a/../../b": the first ".." cancels a, the second has nothing to cancel in a relative
  // path and stays, giving "../b". "/../a/" drops the ".." at the root and keeps the trailing
  // slash.
  const Case normalize[] = {
      {"", "."},
      {".", "."},
      {"./", "./"},
      {"a/./b/../c", "a/c"},
      {"a/..", "."},
      {"../../a", "../../a"},
      {"a/../../b", "../b"},
      {"/..", "/"},
      {"/../a/", "/a/"},
      {"//a//b", "/a/b"},
      {"/a/b/", "/a/b/"},
      {"a/b/../..", "."},
  };
  for (const auto& c : normalize) EXPECT_EQ(normalize_path(c.path), c.normalized) << c.path;

  using V = std::vector<std::string>;
  // Joining puts separators between the parts and then normalizes, so "b/../c" collapses and the
  // last part's trailing slash survives.
  EXPECT_EQ(join_paths(V{"a", "b/../c", "d/"}), "a/c/d/");
  // A later absolute part does not restart the path; "/b" is simply appended.
  EXPECT_EQ(join_paths(V{"/a", "/b"}), "/a/b");  // joined, not resolved
  // Parts that join to nothing give ".", just like normalizing an empty path.
  EXPECT_EQ(join_paths(V{"", ""}), ".");
  EXPECT_EQ(join_paths(V{}), ".");
  // Resolving starts from the given folder, and each absolute part restarts from itself. The
  // result is normalized without a trailing slash, so "../x/" gives "/home/u/x".
  EXPECT_EQ(resolve_paths("/home/u", V{"docs", "../x/"}), "/home/u/x");
  EXPECT_EQ(resolve_paths("/home/u", V{"docs", "/etc", "hosts"}), "/etc/hosts");
  EXPECT_EQ(resolve_paths("/home/u", V{}), "/home/u");
  // ".." at the root stays at the root, and an empty part adds nothing.
  EXPECT_EQ(resolve_paths("/", V{"..", ""}), "/");

  EXPECT_TRUE(is_absolute_path("/a"));
  EXPECT_FALSE(is_absolute_path("a/b"));
  EXPECT_FALSE(is_absolute_path(""));
}

// Each case gives the expected dirname, basename and extname. A trailing separator is ignored when
// the last name is picked. The extension is the text after the last dot, without the dot. A name
// starting with a dot has none, while "name." has an empty one rather than an error. Root, empty
// and ".."-ending paths have no file name.
TEST(PathOps, ComponentsAndTheirErrors) {
  constexpr auto W = PathStyle::windows;
  struct Case {
    std::string path;
    // An expected value starting with "!" is the full error text, given without the "!".
    std::string dirname, basename, extname;  // "!" + text: the error
    PathStyle style = PathStyle::posix;
  };
  const Case cases[] = {
      {"/a/b/c.tar.gz", "/a/b", "c.tar.gz", "gz"},
      {"/a/b/", "/a", "b", "!the path `/a/b/` has no extension"},
      {"/a", "/", "a", "!the path `/a` has no extension"},
      {"a", ".", "a", "!the path `a` has no extension"},
      {"a//b", "a", "b", "!the path `a//b` has no extension"},
      {"dir/.bashrc", "dir", ".bashrc", "!the path `dir/.bashrc` has no extension"},
      {"name.", ".", "name.", ""},
      {"/", "!the path `/` has no parent", "!the path `/` has no file name",
       "!the path `/` has no extension"},
      {"", "!the path `` has no parent", "!the path `` has no file name",
       "!the path `` has no extension"},
      {"a/..", "a", "!the path `a/..` has no file name", "!the path `a/..` has no extension"},
      // Windows: drives, shares and backslashes.
      {"C:\\a\\b\\c.tar.gz", "C:\\a\\b", "c.tar.gz", "gz", W},
      {"C:\\a\\", "C:\\", "a", "!the path `C:\\a\\` has no extension", W},
      {"C:/a/b/", "C:/a", "b", "!the path `C:/a/b/` has no extension", W},
      {"C:a.txt", "C:", "a.txt", "txt", W},
      {"a\\b", "a", "b", "!the path `a\\b` has no extension", W},
      {"\\\\srv\\share\\f.txt", "\\\\srv\\share\\", "f.txt", "txt", W},
      {"C:\\", "!the path `C:\\` has no parent", "!the path `C:\\` has no file name",
       "!the path `C:\\` has no extension", W},
      {"C:", "!the path `C:` has no parent", "!the path `C:` has no file name",
       "!the path `C:` has no extension", W},
      {"\\\\srv\\share\\", "!the path `\\\\srv\\share\\` has no parent",
       "!the path `\\\\srv\\share\\` has no file name",
       "!the path `\\\\srv\\share\\` has no extension", W},
  };
  // Turns a result into one comparable string: the value itself, or "!" followed by the error.
  auto text = [](const std::expected<std::string, std::string>& r) {
    return r ? *r : "!" + r.error();
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text(path_dirname(c.path, c.style)), c.dirname) << c.path;
    // An empty suffix argument leaves the basename whole.
    EXPECT_EQ(text(path_basename(c.path, {}, c.style)), c.basename) << c.path;
    EXPECT_EQ(text(path_extname(c.path, c.style)), c.extname) << c.path;
  }
  // The suffix is stripped only when it matches the end and something would remain, so ".html"
  // with ".html" stays as it is.
  EXPECT_EQ(path_basename("/x/index.html", ".html"), "index");
  EXPECT_EQ(path_basename("/x/index.html", ".js"), "index.html");
  EXPECT_EQ(path_basename("/x/.html", ".html"), ".html");  // never down to nothing
}

TEST(PathOps, WindowsRules) {
  constexpr auto W = PathStyle::windows;
  const std::pair<std::string, std::string> normalize[] = {
      {"", "."},
      {"C:\\a\\.\\b\\..\\c", "C:\\a\\c"},
      {"C:/a//b/", "C:\\a\\b\\"},
      {"C:\\Users\\x\\Downloads\\..\\..", "C:\\Users"},
      {"c:\\..\\..\\Windows", "c:\\Windows"},  // never above the drive's root
      {"C:a\\..\\..\\b", "C:..\\b"},           // drive-relative: may go above
      {"C:", "C:"},
      {"\\a\\..\\..", "\\"},
      {"a/../../b", "..\\b"},
      {"\\\\srv\\share\\..\\x", "\\\\srv\\share\\x"},  // the share is the root
      {"//srv/share/a", "\\\\srv\\share\\a"},
      {"\\\\?\\C:\\a\\..\\..\\b", "\\\\?\\C:\\b"},
      {"\\\\?\\UNC\\srv\\sh\\..", "\\\\?\\UNC\\srv\\sh\\"},
  };
  for (const auto& [path, normalized] : normalize)
    EXPECT_EQ(normalize_path(path, W), normalized) << path;

  const std::pair<std::string, bool> absolute[] = {
      {"C:\\a", true},          {"c:/a", true},           {"C:", false},
      {"C:a", false},           {"\\a", false},           {"/a", false},
      {"a\\b", false},          {"\\\\srv\\share", true}, {"\\\\?\\C:\\a", true},
      {"\\\\.\\pipe\\x", true},
  };
  for (const auto& [path, expected] : absolute)
    EXPECT_EQ(is_absolute_path(path, W), expected) << path;

  using V = std::vector<std::string>;
  EXPECT_EQ(join_paths(V{"C:\\a", "b/../c", "d\\"}, W), "C:\\a\\c\\d\\");
  // The second drive is appended as an ordinary component, giving "C:\a\D:\b".
  EXPECT_EQ(join_paths(V{"C:\\a", "D:\\b"}, W), "C:\\a\\D:\\b");  // joined, not resolved
  struct Resolve {
    std::string cwd;
    V parts;
    std::string resolved;
  };
  // A path rooted without a drive takes the current drive's root. Another drive letter without a
  // separator resolves from that drive's root. The current drive's letter in either case resolves
  // from the current folder and keeps the folder's own "C:". On a share, a rooted part goes to the
  // share's root.
  const Resolve resolve[] = {
      {"C:\\work", {"a", "..\\b\\"}, "C:\\work\\b"},
      {"C:\\work", {}, "C:\\work"},
      {"C:\\work", {"\\etc", "x"}, "C:\\etc\\x"},  // the current drive's root
      {"C:\\work", {"D:\\x", "y"}, "D:\\x\\y"},
      {"C:\\work", {"D:y"}, "D:\\y"},        // another drive: its root
      {"C:\\work", {"c:y"}, "C:\\work\\y"},  // the current drive: its folder
      {"C:\\work", {"..\\..\\.."}, "C:\\"},
      {"\\\\srv\\sh\\dir", {"\\top"}, "\\\\srv\\sh\\top"},
  };
  for (const auto& c : resolve) EXPECT_EQ(resolve_paths(c.cwd, c.parts, W), c.resolved) << c.cwd;
}

// Builds an environment with no real lookups: getenv and read_file answer only from copies of the
// given maps and give nullopt for anything else. The program path and current folder are fixed.
DirectoryEnvironment environment(std::map<std::string, std::string> vars,
                                 std::map<std::string, std::string> files = {}) {
  DirectoryEnvironment env;
  // The maps are captured by value, so the returned environment does not depend on the caller's
  // maps staying alive.
  env.getenv = [vars](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
  env.read_file = [files](const std::string& path) -> std::optional<std::string> {
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
  env.executable = "/opt/qm/bin/quillmere";
  env.cwd = "/work";
  return env;
}

// The first name forms the App* folders, and the second the installed Resource folder.
const AppNames kApp{"com.corvane.tamsel.quenlow", "Quillmere"};

// HOME sets the defaults, with its trailing slash dropped. An XDG variable counts only when it is
// absolute, so the relative cache path is ignored. user-dirs.dirs is read from the configured
// folder, $HOME is expanded and trailing slashes are dropped, and an entry that is not there is an
// error. Runtime needs XDG_RUNTIME_DIR. Temp takes TMPDIR, else /tmp.
TEST(BaseDirectories, XdgVariablesUserDirsAndDefaults) {
  using D = BaseDirectory;
  auto defaults = environment({{"HOME", "/home/u/"}});
  auto custom = environment({{"HOME", "/home/u"},
                             {"XDG_CONFIG_HOME", "/cfg"},
                             {"XDG_DATA_HOME", "/data/"},
                             {"XDG_CACHE_HOME", "relative/ignored"},
                             {"XDG_RUNTIME_DIR", "/run/user/1"},
                             {"TMPDIR", "/var/tmp"}},
                            {{"/cfg/user-dirs.dirs",
                              "# written by xdg-user-dirs-update\n"
                              "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
                              "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"
                              "XDG_MUSIC_DIR=\"/srv/music/\"\n"
                              "XDG_VIDEOS_DIR=\"$HOME/\"\n"}});
  struct Case {
    D dir;
    // A reference: the cases point at defaults and custom, which live until the end of the test.
    const DirectoryEnvironment& env;
    std::string expected;  // "!" + text: the error
  };
  const std::string app = "com.corvane.tamsel.quenlow";
  const Case cases[] = {
      {D::Home, defaults, "/home/u"},
      {D::Config, defaults, "/home/u/.config"},
      {D::Data, defaults, "/home/u/.local/share"},
      {D::LocalData, defaults, "/home/u/.local/share"},
      {D::Cache, defaults, "/home/u/.cache"},
      {D::Executable, defaults, "/home/u/.local/bin"},
      {D::Font, defaults, "/home/u/.local/share/fonts"},
      {D::Temp, defaults, "/tmp"},
      {D::AppConfig, defaults, "/home/u/.config/" + app},
      {D::AppLog, defaults, "/home/u/.local/share/" + app + "/logs"},
      {D::Desktop, defaults, "/home/u/Desktop"},
      {D::Download, defaults, "!the user folder XDG_DOWNLOAD_DIR is not configured"},
      {D::Runtime, defaults, "!the runtime folder is not known: XDG_RUNTIME_DIR is not set"},
      {D::Resource, defaults, "/opt/qm/lib/Quillmere"},
      {D::Config, custom, "/cfg"},
      {D::AppData, custom, "/data/" + app},
      {D::AppLocalData, custom, "/data/" + app},
      {D::AppCache, custom, "/home/u/.cache/" + app},
      {D::Desktop, custom, "/home/u/Bureau"},
      {D::Download, custom, "/home/u/Téléchargements"},
      {D::Audio, custom, "/srv/music"},
      {D::Video, custom, "/home/u"},
      {D::Picture, custom, "!the user folder XDG_PICTURES_DIR is not configured"},
      {D::Runtime, custom, "/run/user/1"},
      {D::Temp, custom, "/var/tmp"},
  };
  for (const auto& c : cases) {
    auto r = resolve_base_directory(c.dir, c.env, kApp);
    EXPECT_EQ(r ? *r : "!" + r.error(), c.expected) << static_cast<int>(c.dir);
  }
  // Without HOME, every folder built from it fails with this text.
  EXPECT_EQ(resolve_base_directory(D::Config, environment({}), kApp).error(),
            "the home folder is not known: HOME is not set");
  auto here = environment({{"HOME", "/h"}});
  // The expectations show an installed program under /opt/qm/bin getting lib/Quillmere beside its
  // bin folder, while this program gets its own folder.
  here.executable = "/build/src/app/quillmere";  // not installed: resources beside the program
  EXPECT_EQ(resolve_base_directory(D::Resource, here, kApp), "/build/src/app");
}

// Known folders as a Windows machine might answer them; Music has gone missing.
DirectoryEnvironment windows_environment() {
  using F = platform::windows::WindowsFolder;
  // Built with no variables, so any HOME or XDG lookup would fail. The Windows answers must come
  // from windows_folder alone.
  DirectoryEnvironment env = environment({});
  env.style = PathStyle::windows;
  env.executable = "C:\\Program Files\\Quillmere\\quillmere.exe";
  env.cwd = "C:\\Users\\Ann";
  // Folders missing from the map fail with a system-style message, which callers must pass on
  // inside their own error.
  env.windows_folder = [](F folder) -> std::expected<std::string, std::string> {
    const std::map<F, std::string> folders = {
        {F::Profile, "C:\\Users\\Ann"},
        {F::RoamingAppData, "C:\\Users\\Ann\\AppData\\Roaming"},
        {F::LocalAppData, "C:\\Users\\Ann\\AppData\\Local"},
        {F::Documents, "C:\\Users\\Ann\\Documents"},
        {F::Downloads, "D:\\Downloads"},
        {F::Pictures, "C:\\Users\\Ann\\Pictures"},
        {F::Public, "C:\\Users\\Public"},
        {F::Videos, "C:\\Users\\Ann\\Videos"},
        {F::Desktop, "C:\\Users\\Ann\\Desktop"},
        {F::Fonts, "C:\\Windows\\Fonts"},
        {F::Templates, "C:\\Users\\Ann\\AppData\\Roaming\\Microsoft\\Windows\\Templates"},
        {F::Temp, "C:\\Users\\Ann\\AppData\\Local\\Temp"},
    };
    auto it = folders.find(folder);
    if (it == folders.end())
      return std::unexpected("The system cannot find the file specified. (os error 2)");
    return it->second;
  };
  return env;
}

// The Local and Roaming AppData folders carry the App* folders, with AppLog under Local plus
// "logs". Executable and Runtime have no Windows answer. Audio fails because the lookup for its
// folder fails, and the lookup's message is kept.
TEST(BaseDirectories, WindowsKnownFolders) {
  using D = BaseDirectory;
  const auto env = windows_environment();
  const std::string app = "com.corvane.tamsel.quenlow";
  const std::pair<D, std::string> cases[] = {
      {D::Audio,
       "!the audio folder is not known: The system cannot find the file specified. (os error 2)"},
      {D::Cache, "C:\\Users\\Ann\\AppData\\Local"},
      {D::Config, "C:\\Users\\Ann\\AppData\\Roaming"},
      {D::Data, "C:\\Users\\Ann\\AppData\\Roaming"},
      {D::LocalData, "C:\\Users\\Ann\\AppData\\Local"},
      {D::Document, "C:\\Users\\Ann\\Documents"},
      {D::Download, "D:\\Downloads"},
      {D::Picture, "C:\\Users\\Ann\\Pictures"},
      {D::Public, "C:\\Users\\Public"},
      {D::Video, "C:\\Users\\Ann\\Videos"},
      {D::Resource, "C:\\Program Files\\Quillmere"},
      {D::Temp, "C:\\Users\\Ann\\AppData\\Local\\Temp"},
      {D::AppConfig, "C:\\Users\\Ann\\AppData\\Roaming\\" + app},
      {D::AppData, "C:\\Users\\Ann\\AppData\\Roaming\\" + app},
      {D::AppLocalData, "C:\\Users\\Ann\\AppData\\Local\\" + app},
      {D::AppCache, "C:\\Users\\Ann\\AppData\\Local\\" + app},
      {D::AppLog, "C:\\Users\\Ann\\AppData\\Local\\" + app + "\\logs"},
      {D::Desktop, "C:\\Users\\Ann\\Desktop"},
      {D::Executable, "!the executable folder is not known: this platform has none"},
      {D::Font, "C:\\Windows\\Fonts"},
      {D::Home, "C:\\Users\\Ann"},
      {D::Runtime, "!the runtime folder is not known: this platform has none"},
      {D::Template, "C:\\Users\\Ann\\AppData\\Roaming\\Microsoft\\Windows\\Templates"},
  };
  for (const auto& [dir, expected] : cases) {
    auto r = resolve_base_directory(dir, env, kApp);
    EXPECT_EQ(r ? *r : "!" + r.error(), expected) << static_cast<int>(dir);
  }
  // No HOME or XDG variable is asked on Windows, and a program without a path has no folder.
  auto unplaced = env;
  // A bare file name gives no folder to place resources in.
  unplaced.executable = "quillmere.exe";
  EXPECT_EQ(resolve_base_directory(D::Resource, unplaced, kApp).error(),
            "the program's folder is not known");
}

// Directory numbers run from 1 to 23, and the number or string cases are checked against that. A
// path argument is joined onto the folder and normalized, while a null path gives the folder
// itself. Folder errors come back unprefixed, and argument errors use the "invalid args" prefix.
TEST(PathCommands, ArgumentsAndResults) {
  auto env = std::make_shared<const DirectoryEnvironment>(environment({{"HOME", "/home/u"}}));
  auto family = path_commands(env, kApp);
  struct Case {
    std::string command;
    json args;
    json result;  // a string starting with "!" is the error
  };
  const Case cases[] = {
      {"resolve_directory", {{"directory", 13}}, "/home/u/.config/com.corvane.tamsel.quenlow"},
      {"resolve_directory", {{"directory", 21}, {"path", "a/../b.txt"}}, "/home/u/b.txt"},
      {"resolve_directory", {{"directory", 21}, {"path", nullptr}}, "/home/u"},
      {"resolve_directory",
       {{"directory", 0}},
       "!invalid args `directory` for command `resolve_directory`: invalid value: integer `0`, "
       "expected a base directory number from 1 to 23"},
      {"resolve_directory",
       {{"directory", 24}},
       "!invalid args `directory` for command `resolve_directory`: invalid value: integer `24`, "
       "expected a base directory number from 1 to 23"},
      {"resolve_directory",
       {{"directory", "Home"}},
       "!invalid args `directory` for command `resolve_directory`: invalid type: string "
       "\"Home\", expected u16"},
      {"resolve_directory",
       {{"directory", 7}},
       "!the user folder XDG_DOWNLOAD_DIR is not configured"},
      {"resolve", {{"paths", {"a", "b"}}}, "/work/a/b"},
      {"join", {{"paths", {"a", "b"}}}, "a/b"},
      {"join",
       {{"paths", "a"}},
       "!invalid args `paths` for command `join`: invalid type: string \"a\", expected a sequence"},
      {"normalize", {{"path", "a/./b"}}, "a/b"},
      {"is_absolute", {{"path", "/x"}}, true},
      {"dirname", {{"path", "/x/y"}}, "/x"},
      {"dirname", {{"path", "/"}}, "!the path `/` has no parent"},
      {"basename", {{"path", "/x/y.png"}, {"ext", ".png"}}, "y"},
      {"basename", {{"path", "/x/y.png"}}, "y.png"},
      {"extname", {{"path", "/x/y.png"}}, "png"},
      {"extname",
       {},
       "!invalid args `path` for command `extname`: command extname missing "
       "required key path"},
  };
  for (const auto& c : cases) {
    auto r = test::run(family, c.command, c.args);
    // A success becomes its JSON value and a failure the "!" string, so both compare against one
    // expected column.
    json got = r ? json(*r) : json("!" + r.error());
    EXPECT_EQ(got, c.result) << c.command << " " << c.args;
  }
}

// The commands take the environment's path style, so the same arguments give backslashes, resolve
// from the Windows current folder, and count "/x" as not absolute.
TEST(PathCommands, WindowsRulesComeWithWindowsFolders) {
  auto family =
      path_commands(std::make_shared<const DirectoryEnvironment>(windows_environment()), kApp);
  struct Case {
    std::string command;
    json args;
    json result;  // a string starting with "!" is the error
  };
  // "..\..\x" from D:\Downloads stops at the drive root, giving D:\x. The only dot in "C:\x.d\y"
  // is in a folder name, so the file has no extension.
  const Case cases[] = {
      {"resolve_directory", {{"directory", 7}, {"path", "a/../b.txt"}}, "D:\\Downloads\\b.txt"},
      {"resolve_directory", {{"directory", 7}, {"path", "..\\..\\x"}}, "D:\\x"},
      {"resolve_directory",
       {{"directory", 22}},
       "!the runtime folder is not known: this platform has none"},
      {"resolve", {{"paths", {"a", "b"}}}, "C:\\Users\\Ann\\a\\b"},
      {"join", {{"paths", {"a", "b"}}}, "a\\b"},
      {"normalize", {{"path", "C:/x/./y"}}, "C:\\x\\y"},
      {"is_absolute", {{"path", "/x"}}, false},
      {"is_absolute", {{"path", "C:\\x"}}, true},
      {"dirname", {{"path", "C:\\x"}}, "C:\\"},
      {"basename", {{"path", "C:\\x\\y.png"}, {"ext", ".png"}}, "y"},
      {"extname", {{"path", "C:\\x.d\\y"}}, "!the path `C:\\x.d\\y` has no extension"},
  };
  for (const auto& c : cases) {
    auto r = test::run(family, c.command, c.args);
    json got = r ? json(*r) : json("!" + r.error());
    EXPECT_EQ(got, c.result) << c.command << " " << c.args;
  }
}

}  // namespace
}  // namespace qm::shell::core
