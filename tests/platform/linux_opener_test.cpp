// open_target on Linux against real GIO: recorder programs are the default handlers in a private
// XDG environment, and a stand-in file manager answers on a private D-Bus session bus.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/gio_launch.hpp"
#include "platform/system_opener.hpp"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;

// Creates missing parent folders and overwrites any earlier content. executable sets the
// permissions to owner read, write and execute only.
void write_file(const fs::path& path, const std::string& text, bool executable = false) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
  if (executable) fs::permissions(path, fs::perms::owner_all);
}

// One temporary desktop for the whole process: GIO reads the XDG folders and the session bus
// address once, so they are set before the first GIO call.
class PrivateDesktop : public ::testing::Environment {
 public:
  // These are static so that the free functions and FileManagerStub below can reach the shared
  // desktop.
  static inline fs::path root;
  static inline fs::path log;
  static inline std::string bus_address;

  void SetUp() override {
    char tmpl[] = "/tmp/qm-opener-XXXXXX";
    // mkdtemp replaces the XXXXXX with a unique name and creates the folder.
    root = mkdtemp(tmpl);
    log = root / "handled.log";
    // Each handler writes one line: its name, then its arguments, tab-separated.
    const std::string recorder = (root / "bin" / "recorder").string();
    // The recorder takes a handler name as its first argument and appends one log line per launch.
    // Each argument goes in as its own field, so a target containing spaces shows up whole.
    write_file(recorder,
               "#!/bin/sh\nname=$1; shift\n{ printf '%s' \"$name\"; for a; do printf '\\t%s' "
               "\"$a\"; done; printf '\\n'; } >> '" +
                   log.string() + "'\n",
               true);
    // Passes "program" as the recorder's name, so a launch through a named program logs a line
    // starting with "program".
    write_file(root / "bin" / "program-recorder",
               "#!/bin/sh\nexec '" + recorder + "' program \"$@\"\n", true);
    // Each entry maps a handler name to the MIME types it handles. Its .desktop file starts the
    // recorder with the name and %u, and mimeapps.list makes it the default for each of those
    // types.
    const std::pair<std::string, std::string> handlers[] = {
        {"browser", "x-scheme-handler/http;x-scheme-handler/https;"},
        {"mail", "x-scheme-handler/mailto;"},
        {"folder", "inode/directory;"},
        {"text", "text/plain;"},
    };
    const fs::path apps = root / "data" / "applications";
    std::string defaults = "[Default Applications]\n";
    for (const auto& [name, types] : handlers) {
      write_file(apps / ("qm-" + name + ".desktop"),
                 "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + recorder + " " +
                     name + " %u\nMimeType=" + types + "NoDisplay=true\nX-GIO-NoFuse=true\n");
      std::stringstream split(types);
      // getline on ';' yields no empty last piece for the trailing ';':
      // "x-scheme-handler/http;x-scheme-handler/https;" gives two defaults lines.
      for (std::string type; std::getline(split, type, ';');) {
        defaults += type + "=qm-" + name + ".desktop\n";
      }
    }
    // A handler that cannot be started: its working folder is gone.
    write_file(apps / "qm-broken.desktop",
               "[Desktop Entry]\nType=Application\nName=broken\nExec=" + recorder +
                   " broken %u\nPath=" + (root / "gone").string() +
                   "\nMimeType=x-scheme-handler/qm-broken;\n");
    defaults += "x-scheme-handler/qm-broken=qm-broken.desktop\n";
    write_file(root / "config" / "mimeapps.list", defaults);
    fs::create_directories(root / "config-dirs");

    // These point GIO at the private folders. XDG_DATA_DIRS keeps /usr/share so that the system
    // MIME database can still detect types such as text/plain for notes.txt.
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root / "config-dirs").c_str(), 1);
    setenv("XDG_DATA_DIRS", "/usr/share", 1);  // the MIME database only
    // Without a current desktop, no desktop-specific default lists are read, so the private
    // mimeapps.list decides.
    unsetenv("XDG_CURRENT_DESKTOP");
    // bin goes first so that the bare name "program-recorder" is found there.
    const std::string path = (root / "bin").string() + ":" +
                             std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
    setenv("PATH", path.c_str(), 1);
    start_bus();
  }

  // Stops the bus daemon and reaps it before deleting the folder that holds its socket.
  void TearDown() override {
    if (bus_pid_ > 0) {
      kill(bus_pid_, SIGTERM);
      waitpid(bus_pid_, nullptr, 0);
    }
    fs::remove_all(root);
  }

 private:
  // The bus listens on a socket in root and allows every send, receive and name ownership.
  // --print-address makes the daemon write its address as the first line of its output.
  void start_bus() {
    write_file(root / "bus.conf",
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir=" +
                   root.string() +
                   "</listen><auth>EXTERNAL</auth>"
                   "<policy context=\"default\"><allow send_destination=\"*\"/><allow "
                   "receive_sender=\"*\"/><allow own=\"*\"/>"
                   "</policy></busconfig>\n");
    const std::string config = "--config-file=" + (root / "bus.conf").string();
    const char* argv[] = {"dbus-daemon", config.c_str(), "--nofork", "--print-address", nullptr};
    int out = -1;
    GError* error = nullptr;
    // G_SPAWN_DO_NOT_REAP_CHILD keeps bus_pid_ valid for the waitpid in TearDown.
    ASSERT_TRUE(g_spawn_async_with_pipes(
        nullptr, const_cast<char**>(argv), nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                 G_SPAWN_STDERR_TO_DEV_NULL),
        nullptr, nullptr, &bus_pid_, nullptr, &out, nullptr, &error))
        << error->message;
    std::string line;
    char c;
    while (read(out, &c, 1) == 1 && c != '\n') line.push_back(c);
    close(out);
    ASSERT_FALSE(line.empty());
    bus_address = line;
    // The opener's GIO session-bus calls, and the stub's connection, go to this private bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", line.c_str(), 1);
  }

  GPid bus_pid_ = 0;
};

// gtest takes ownership of the environment and runs its SetUp before the first test.
const auto* const desktop = ::testing::AddGlobalTestEnvironment(new PrivateDesktop);

// Reads the log again on each call; while it does not exist, the list is empty.
std::vector<std::string> handled_lines() {
  std::ifstream in(PrivateDesktop::log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Waits for the handler line; the handlers run on their own after open_target returns.
::testing::AssertionResult wait_for_line(const std::string& line) {
  // Polls every 20 ms for up to 10 s for an exact line match; on timeout the failure lists every
  // line seen.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& l : handled_lines()) {
      if (l == line) return ::testing::AssertionSuccess();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  auto failure = ::testing::AssertionFailure() << "no handler line \"" << line << "\"; got:";
  for (const auto& l : handled_lines()) failure << "\n  " << l;
  return failure;
}

// org.freedesktop.FileManager1 on the private bus, answering from its own thread.
class FileManagerStub {
 public:
  // The object is registered while the stub's own context is the thread default, so calls are
  // dispatched on the loop thread started next. The name is requested last, so no call can arrive
  // before the object is ready.
  explicit FileManagerStub(bool fail) : fail_(fail) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    connection_ = g_dbus_connection_new_for_address_sync(
        PrivateDesktop::bus_address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    static const char* xml =
        "<node><interface name='org.freedesktop.FileManager1'>"
        "<method name='ShowFolders'><arg type='as' direction='in'/>"
        "<arg type='s' direction='in'/></method></interface></node>";
    info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
    // Only method calls are handled; there are no property callbacks.
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    g_main_context_push_thread_default(context_);
    registration_ =
        g_dbus_connection_register_object(connection_, "/org/freedesktop/FileManager1",
                                          info_->interfaces[0], &vtable, this, nullptr, nullptr);
    g_main_context_pop_thread_default(context_);
    thread_ = std::thread([this] { g_main_loop_run(loop_); });
    call_bus("RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u));
  }

  // The loop thread is joined before the object is unregistered and the connection closed, so no
  // on_call runs while the stub is being taken apart.
  ~FileManagerStub() {
    // Released before the next test asks, so no call reaches a stub that is going away.
    call_bus("ReleaseName", g_variant_new("(s)", "org.freedesktop.FileManager1"));
    g_main_loop_quit(loop_);
    thread_.join();
    g_dbus_connection_unregister_object(connection_, registration_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    g_dbus_node_info_unref(info_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  // Returns a copy under the lock, because on_call appends from the loop thread.
  std::vector<std::pair<std::vector<std::string>, std::string>> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  // These are synchronous calls to the bus daemon itself. A missing reply fails the test, and the
  // ASSERT leaves only this function.
  void call_bus(const char* method, GVariant* args) {
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    ASSERT_TRUE(reply) << method;
    g_variant_unref(reply);
  }

  // Unpacks the ShowFolders arguments (a list of URIs and a startup id) and records them. If fail_
  // is set, it replies with a D-Bus error so the caller has to fall back.
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char*,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FileManagerStub*>(data);
    GVariantIter* uris = nullptr;
    const char* startup = nullptr;
    // "&s" borrows the text inside parameters, so it is copied into std::string before the reply
    // ends the invocation.
    g_variant_get(parameters, "(as&s)", &uris, &startup);
    std::vector<std::string> list;
    for (const char* uri = nullptr; g_variant_iter_next(uris, "&s", &uri);) list.emplace_back(uri);
    g_variant_iter_free(uris);
    {
      std::lock_guard lock(self->mutex_);
      self->calls_.emplace_back(list, startup);
    }
    if (self->fail_) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                 "cannot show it");
    } else {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  bool fail_;
  GMainContext* context_;
  GMainLoop* loop_;
  GDBusConnection* connection_;
  GDBusNodeInfo* info_;
  guint registration_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::pair<std::vector<std::string>, std::string>> calls_;
};

TEST(LinuxOpener, DefaultHandlersGetTheTargetVerbatim) {
  const std::string text_file = (PrivateDesktop::root / "notes.txt").string();
  write_file(text_file, "hello\n");
  struct Row {
    std::string target;
    std::optional<std::string_view> program;
    std::string line;
  };
  const Row rows[] = {
      {"https://example.com/a?b=c#d", std::nullopt, "browser\thttps://example.com/a?b=c#d"},
      {"http://127.0.0.1:1/x", std::nullopt, "browser\thttp://127.0.0.1:1/x"},
      // Used verbatim: neither parsed nor normalised.
      {"https://example.com/a b --flag", std::nullopt, "browser\thttps://example.com/a b --flag"},
      {"https://example.com/in-app", kInAppBrowser, "browser\thttps://example.com/in-app"},
      {"mailto:team@example.com?subject=Hi", std::nullopt,
       "mail\tmailto:team@example.com?subject=Hi"},
      {text_file, std::nullopt, "text\tfile://" + text_file},
  };
  for (const auto& row : rows) {
    const auto opened = native_opener().open_target(row.target, row.program);
    EXPECT_TRUE(opened) << row.target << ": " << (opened ? "" : opened.error().display());
    // Handlers run on their own after open_target returns, so the log line is polled for.
    EXPECT_TRUE(wait_for_line(row.line)) << row.line;
  }
}

// Files in the working folder named like addresses: "https:/example.com/page.txt" is a path
// as well as (with the double slash) the text of an address.
TEST(LinuxOpener, AnAddressIsNeverTakenForAFileOfTheSameName) {
  // The working folder holds files whose relative paths spell the addresses below, so any file
  // lookup of an address would find them.
  const fs::path work = PrivateDesktop::root / "work";
  write_file(work / "https:" / "example.com" / "page.txt", "hello\n");
  fs::create_directories(work / "https:" / "example.com" / "folder");
  write_file(work / "mailto:team@example.com", "hello\n");
  write_file(work / "notes.txt", "hello\n");
  const fs::path previous = fs::current_path();
  fs::current_path(work);
  struct Row {
    std::string address;
    std::optional<std::string_view> program;
    std::string line;
  };
  const Row rows[] = {
      {"https://example.com/page.txt", std::nullopt, "browser\thttps://example.com/page.txt"},
      {"https://example.com/folder", std::nullopt, "browser\thttps://example.com/folder"},
      {"https://example.com/folder/", kInAppBrowser, "browser\thttps://example.com/folder/"},
      {"mailto:team@example.com", std::nullopt, "mail\tmailto:team@example.com"},
  };
  {
    // If an address were taken for a folder, the stub would receive ShowFolders; its call list
    // must stay empty.
    FileManagerStub file_manager(false);
    for (const auto& row : rows) {
      const auto opened = native_opener().open_address(row.address, row.program);
      EXPECT_TRUE(opened) << row.address << ": " << (opened ? "" : opened.error().display());
      EXPECT_TRUE(wait_for_line(row.line)) << row.line;
    }
    EXPECT_TRUE(file_manager.calls().empty());
  }
  // A text without a scheme is no address, even when a file has that name.
  const auto no_scheme = native_opener().open_address("notes.txt", std::nullopt);
  // Text with no scheme is refused with EINVAL rather than opened as the file notes.txt.
  ASSERT_FALSE(no_scheme);
  EXPECT_EQ(no_scheme.error().display(), "Invalid argument (os error 22)");
  // A path stays a path: open_target (open_path's operation) opens the file.
  ASSERT_TRUE(native_opener().open_target("https://example.com/page.txt", std::nullopt));
  EXPECT_TRUE(wait_for_line(
      "text\t" + linux_os::file_uri((work / "https:" / "example.com" / "page.txt").string())));
  fs::current_path(previous);
  // Only that one handler got a file of the working folder.
  std::size_t files = 0;
  for (const auto& line : handled_lines()) files += line.find(work.string()) != std::string::npos;
  EXPECT_EQ(files, 1u);
}

TEST(LinuxOpener, ANamedProgramGetsTheTargetAsItsOneArgument) {
  const std::string marker = (PrivateDesktop::root / "shell-ran").string();
  // The target is full of shell syntax. If a shell ever read it, the marker file would be created;
  // its absence at the end shows the program got the text as a single argument.
  const std::string tricky = "https://example.com/a b; touch " + marker + " $(touch " + marker +
                             ") `touch " + marker + "` | x";
  const std::string program = (PrivateDesktop::root / "bin" / "program-recorder").string();
  // Runs once with an absolute path and once with a bare name found through PATH.
  for (const std::string& prog : {program, std::string("program-recorder")}) {
    // Adding the program text makes each target unique, so the second iteration cannot match the
    // first iteration's log line.
    const std::string target = tricky + " " + prog;
    ASSERT_TRUE(native_opener().open_target(target, prog));
    EXPECT_TRUE(wait_for_line("program\t" + target));
  }
  EXPECT_FALSE(fs::exists(marker));
}

TEST(LinuxOpener, FailuresCarryThePlatformMessage) {
  const fs::path not_executable = PrivateDesktop::root / "bin" / "not-executable";
  write_file(not_executable, "#!/bin/sh\n");
  // This single 200 KiB argument is over the kernel's limit for one argument, so starting the
  // handler fails with E2BIG.
  const std::string huge = "https://example.com/" + std::string(200 * 1024, 'a');
  struct Row {
    std::string name;
    std::string target;
    std::optional<std::string> program;
    std::optional<int> code;
    std::string display_has;
  };
  // code is nullopt where the failure carries no OS error number; display_has is a fragment the
  // displayed text must contain, and "" matches any text.
  const Row rows[] = {
      {"unknown program", "https://example.com/", "qm-no-such-program", ENOENT,
       "No such file or directory (os error 2)"},
      {"program without execute permission", "x", not_executable.string(), EACCES,
       "Permission denied (os error 13)"},
      {"missing path", "/qm/no/such/file.txt", std::nullopt, ENOENT,
       "No such file or directory (os error 2)"},
      {"scheme without a handler", "qm-nohandler:x", std::nullopt, std::nullopt, ""},
      {"handler that cannot start", "qm-broken:x", std::nullopt, std::nullopt,
       (PrivateDesktop::root / "gone").string()},
      // Longer than one argument may be: the handler cannot be started with it.
      {"argument too long", huge, std::nullopt, E2BIG, " (os error 7)"},
  };
  for (const auto& row : rows) {
    const auto opened = native_opener().open_target(row.target, row.program);
    ASSERT_FALSE(opened) << row.name;
    const IoError& e = opened.error();
    EXPECT_FALSE(e.message.empty()) << row.name;
    EXPECT_EQ(e.os_code, row.code) << row.name << ": " << e.display();
    EXPECT_NE(e.display().find(row.display_has), std::string::npos)
        << row.name << ": " << e.display();
  }
}

TEST(LinuxOpener, AFolderIsShownByTheFileManager) {
  const fs::path folder = PrivateDesktop::root / "My Folder ä";
  fs::create_directories(folder);
  const fs::path link = PrivateDesktop::root / "link-to-folder";
  fs::create_directory_symlink(folder, link);
  const std::string cwd = fs::current_path().string();
  FileManagerStub file_manager(false);
  // Folders go to ShowFolders as one file URI with an empty startup id. A trailing slash is
  // dropped, a symlink keeps the link's own path, and "." becomes the absolute working folder.
  const std::pair<std::string, std::string> rows[] = {
      {folder.string(), linux_os::file_uri(folder.string())},
      {folder.string() + "/", linux_os::file_uri(folder.string())},
      {link.string(), linux_os::file_uri(link.string())},  // links are followed to a folder
      {".", linux_os::file_uri(cwd)},
  };
  for (const auto& [target, uri] : rows) {
    ASSERT_TRUE(native_opener().open_target(target, std::nullopt)) << target;
    ASSERT_FALSE(file_manager.calls().empty());
    EXPECT_EQ(file_manager.calls().back().first, std::vector<std::string>{uri}) << target;
    EXPECT_EQ(file_manager.calls().back().second, "");
  }
  // file_uri percent-encodes the spaces and the UTF-8 bytes of "ä".
  EXPECT_EQ(linux_os::file_uri(folder.string()),
            "file://" + PrivateDesktop::root.string() + "/My%20Folder%20%C3%A4");
  // Gives any handler time to log, then checks that the folder's default handler did not also run.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (const auto& line : handled_lines()) EXPECT_FALSE(line.starts_with("folder\t")) << line;
}

TEST(LinuxOpener, AFolderFallsBackToItsDefaultHandler) {
  const fs::path folder = PrivateDesktop::root / "fallback";
  fs::create_directories(folder);
  const std::string uri = linux_os::file_uri(folder.string());
  {
    FileManagerStub refusing(true);
    ASSERT_TRUE(native_opener().open_target(folder.string(), std::nullopt));
    // One refused ShowFolders attempt comes before the fallback to the inode/directory handler.
    EXPECT_EQ(refusing.calls().size(), 1u);
    EXPECT_TRUE(wait_for_line("folder\t" + uri));
  }
  // No file manager on the bus at all.
  fs::create_directories(folder / "sub");
  // With the stub gone, no file manager owns the name, and the default handler is used directly.
  ASSERT_TRUE(native_opener().open_target((folder / "sub").string(), std::nullopt));
  EXPECT_TRUE(wait_for_line("folder\t" + uri + "/sub"));
}

}  // namespace
}  // namespace qm::platform
