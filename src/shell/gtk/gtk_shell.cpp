#include "shell/gtk/gtk_shell.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <glib-unix.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/lookup_asset.hpp"
#include "config/constants.hpp"
#include "config/workbench.hpp"
#include "shell/core/crash_page.hpp"
#include "shell/core/devtools.hpp"
#include "shell/core/reload_budget.hpp"
#include "shell/core/shell_core.hpp"
#include "shell/core/top_level_navigation.hpp"
#include "shell/gtk/accessible.hpp"
#include "shell/gtk/bench_probe.hpp"
#include "shell/gtk/bridge_host.hpp"
#include "shell/gtk/builtin_scheme.hpp"
#include "shell/gtk/consent/answer_store.hpp"
#include "shell/gtk/consent/notification_answers.hpp"
#include "shell/gtk/downloads.hpp"
#include "shell/gtk/gtk_windows.hpp"
#include "shell/gtk/leftover_folders.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/gtk/menu/gtk_menus.hpp"
#include "shell/gtk/monitor_fit.hpp"
#include "shell/gtk/navigation_channel.hpp"
#include "shell/gtk/notice_bar.hpp"
#include "shell/gtk/offline_page.hpp"
#include "shell/gtk/page_box.hpp"
#include "shell/gtk/pixbuf_decoder.hpp"
#include "shell/gtk/profile_dirs.hpp"
#include "shell/gtk/script_dialogs.hpp"
#include "shell/gtk/single_instance.hpp"
#include "shell/gtk/tray/sni_trays.hpp"
#include "shell/gtk/window_events.hpp"
#include "shell/window_thread_calls.hpp"

namespace qm::shell::gtk {

const assets::AssetTable& window_icons();  // generated from packaging/icons

namespace {

class GtkShell;

// One window and its webview.
struct Window {
  GtkShell* shell = nullptr;
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool zoom_hotkeys = false;
  std::unique_ptr<BridgeHost> bridge;
  std::unique_ptr<OfflinePage> offline;
  core::ReloadBudget crashes;
};

class GtkShell final : public WindowShell {
 public:
  bool hand_over_to_running_shell(const config::ShellContext& ctx) override;
  std::expected<void, std::string> build(std::shared_ptr<ServiceRegistry> services,
                                         std::shared_ptr<const config::ShellContext> ctx) override;
  std::expected<void, std::string> create_window(const config::WindowSettings& w) override;
  void set_builtin_handler(BuiltinHandler handler) override { builtin_ = std::move(handler); }
  int run(std::function<void()> on_ready) override;
  void request_exit(int code) override;
  bool post_exit(int code) override;
  void pre_exit_cleanup() override;
  void show_windows() override;
  void remove_shared_files() override {
    if (navigation_) navigation_->remove_files();
    remove_running_downloads();
  }
  bool run_on_window_thread(const std::function<void()>& task) override;
  int ending_signal() const override { return signal_; }
  void show_notice(std::string_view window_label, std::string text) override;

  void window_destroyed(Window* w);
  void end_by_signal(int signal);
  ServiceRegistry& services() { return *services_; }
  bool allow_navigation(std::uint64_t page_id, std::string_view url);

 private:
  BuiltinHandler builtin_;
  std::unique_ptr<core::ShellCore> core_;
  std::unique_ptr<NavigationChannel> navigation_;
  std::shared_ptr<ServiceRegistry> services_;
  std::shared_ptr<const config::ShellContext> ctx_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  std::vector<Window*> windows_;
  std::shared_ptr<GtkWindows> window_info_;
  std::shared_ptr<ConsentStore> consent_;
  GMainLoop* loop_ = nullptr;
  WindowThreadCalls calls_;  // made with the shell, on the thread that runs its loop
  int exit_code_ = 0;
  int signal_ = 0;  // the signal that ended the loop
  std::atomic<bool> ending_{false};
  std::string instance_name_;
  int instance_fd_ = -1;  // claimed before build, listened on from build
  std::unique_ptr<InstanceListener> instance_;

  void listen_for_second_starts(int fd);
  bool raise_main_window(const std::string& startup_id);
};

// The extension is installed beside the executable, in webext/. Without it no navigation is
// asked about and no page has a bridge, so the shell does not start; it never looks elsewhere.
std::expected<std::string, std::string> web_extensions_dir() {
  constexpr std::string_view kMissing = "cannot find the web-process extension: ";
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) {
    const int err = n < 0 ? errno : ENAMETOOLONG;
    return std::unexpected(std::string(kMissing) + "the executable's path cannot be read (" +
                           g_strerror(err) + ")");
  }
  const std::string exe(buf, static_cast<std::size_t>(n));
  std::string dir = exe.substr(0, exe.rfind('/')) + "/webext";
  const std::string file = dir + "/" + QM_WEBEXT_FILE;
  if (!g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR)) {
    return std::unexpected(std::string(kMissing) + file + " is missing");
  }
  return dir;
}

// The shell whose shared files a lost display still removes.
GtkShell* g_display_shell = nullptr;

// GTK ends the process with status 1 and, for a closed connection, without a word when the X
// server goes away. The end stays (nothing can be shown any more) but says why, and removes what
// the shell made in shared places. No X call may be made here.
int on_display_lost(Display*) {
  static constexpr std::string_view kLine =
      "[Corvane Desktop] lost the connection to the display; ending\n";
  [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, kLine.data(), kLine.size());
  if (g_display_shell) g_display_shell->remove_shared_files();
  _exit(1);
}

GdkPixbuf* icon_pixbuf(const config::Icon& icon) {
  g_autoptr(GBytes) bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  return gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, config::Icon::kSize,
                                   config::Icon::kSize, config::Icon::kSize * 4);
}

// The window's icons: the default 16 px one and the larger sizes of the same drawing, so the
// taskbar and the window switcher need not scale up a small image.
GList* icon_list(const config::Icon& small) {
  GList* icons = g_list_append(nullptr, icon_pixbuf(small));
  for (int size : {24, 32, 48, 64, 128, 256}) {
    auto png = assets::lookup_asset(window_icons(), "/quillmere-" + std::to_string(size) + ".png");
    if (!png) continue;
    g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) continue;
    const bool read =
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->bytes.data()),
                                png->bytes.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr);
    if (GdkPixbuf* pb = read ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr) {
      icons = g_list_append(icons, g_object_ref(pb));
    }
  }
  return icons;
}

#ifdef QUILLMERE_TEST_BUILD
// Trusts the leaf certificates of the test authority's PEM file for the test workbench host.
void trust_test_certificates(WebKitWebContext* context) {
  const std::string& file = config::test_ca_file();
  if (file.empty()) return;
  g_autoptr(GError) error = nullptr;
  g_autolist(GTlsCertificate) certs = g_tls_certificate_list_new_from_file(file.c_str(), &error);
  if (error) {
    std::fprintf(stderr, "%s cannot read QUILLMERE_TEST_CA: %s\n", config::kLogPrefix.data(),
                 error->message);
    return;
  }
  g_autoptr(GUri) uri = g_uri_parse(config::workbench_origin().c_str(), G_URI_FLAGS_NONE, nullptr);
  const char* host = uri ? g_uri_get_host(uri) : "localhost";
  for (GList* c = certs; c; c = c->next) {
    webkit_web_context_allow_tls_certificate_for_host(context, G_TLS_CERTIFICATE(c->data), host);
  }
}
#endif

// The profile folders of a context's main window, as build() uses them.
ProfileDirs context_profile_dirs(const config::ShellContext& ctx) {
  const config::WindowSettings* main =
      ctx.config.windows.empty() ? nullptr : &ctx.config.windows[0];
  const std::string* data_dir = main && main->data_directory ? &*main->data_directory : nullptr;
  return profile_dirs(ctx.config.identifier, data_dir);
}

bool GtkShell::hand_over_to_running_shell(const config::ShellContext& ctx) {
  instance_name_ = instance_name(g_get_user_runtime_dir(), context_profile_dirs(ctx).data);
  const char* startup_id = g_getenv("DESKTOP_STARTUP_ID");
  // Long enough for an ending shell (a restart's parent, an update's) to let go of the name.
  const InstanceClaim claim =
      claim_instance(instance_name_, startup_id ? startup_id : "", std::chrono::seconds(10));
  switch (claim.outcome) {
    case InstanceClaim::Outcome::Primary:
      instance_fd_ = claim.listen_fd;
      return false;
    case InstanceClaim::Outcome::Raised:
#ifdef QUILLMERE_TEST_BUILD
      std::fprintf(stderr, "[test] handed over to the running shell\n");
#endif
      return true;
    case InstanceClaim::Outcome::Alone:
      break;
  }
  std::fprintf(stderr, "%s the running Quillmere does not answer; starting another one\n",
               config::kLogPrefix.data());
  return false;
}

void GtkShell::listen_for_second_starts(int fd) {
  instance_ = std::make_unique<InstanceListener>(
      fd, [this](const std::string& id) { return raise_main_window(id); });
}

bool GtkShell::raise_main_window(const std::string& startup_id) {
  if (ending_ || windows_.empty()) return false;
  GtkWindow* win = GTK_WINDOW(windows_.front()->window);
  if (!startup_id.empty()) gtk_window_set_startup_id(win, startup_id.c_str());
  gtk_window_present(win);
#ifdef QUILLMERE_TEST_BUILD
  std::fprintf(stderr, "[test] raised for a second start\n");
#endif
  return true;
}

void GtkShell::end_by_signal(int signal) {
  if (signal_ == 0) signal_ = signal;
  ending_ = true;
  exit_code_ = 128 + signal;
  if (loop_) g_main_loop_quit(loop_);
}

// A logout (SIGTERM, SIGHUP) or Ctrl+C (SIGINT) ends the loop like the close box does, so the
// same clean-up runs; the application then ends by the signal.
void watch_end_signals(GtkShell* shell) {
  struct Watch {
    GtkShell* shell;
    int signal;
  };
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add_full(
        G_PRIORITY_HIGH, signal,
        [](gpointer data) -> gboolean {
          auto* w = static_cast<Watch*>(data);
          w->shell->end_by_signal(w->signal);
          return G_SOURCE_CONTINUE;
        },
        new Watch{shell, signal}, [](gpointer data) { delete static_cast<Watch*>(data); });
  }
}

std::expected<void, std::string> GtkShell::build(std::shared_ptr<ServiceRegistry> services,
                                                 std::shared_ptr<const config::ShellContext> ctx) {
  services_ = std::move(services);
  ctx_ = std::move(ctx);
  watch_end_signals(this);
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected("failed to initialize gtk: cannot open the display");
  }
  install_shell_style();
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
    g_display_shell = this;
    XSetIOErrorHandler(on_display_lost);
  }

  // One profile for the application, as the main window's settings ask for.
  const config::WindowSettings* main =
      ctx_->config.windows.empty() ? nullptr : &ctx_->config.windows[0];
  const std::string* data_dir = main && main->data_directory ? &*main->data_directory : nullptr;
  const bool incognito = main && main->incognito;
  ProfileDirs dirs = profile_dirs(ctx_->config.identifier, data_dir);

  g_autoptr(WebKitWebsiteDataManager) data =
      incognito
          ? webkit_website_data_manager_new_ephemeral()
          : webkit_website_data_manager_new("base-data-directory", dirs.data.c_str(),
                                            "base-cache-directory", dirs.cache.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  if (!incognito) {
    std::string cookies = dirs.data + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(
        webkit_web_context_get_cookie_manager(web_context_), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  webkit_web_context_set_sandbox_enabled(web_context_, TRUE);
  handle_downloads(web_context_);
  // A private profile keeps its answers to pages' requests in memory only.
  consent_ = std::make_shared<ConsentStore>(incognito ? "" : answers_file(dirs.data));
  share_notification_answers(web_context_, consent_);

  // Shells that died by SIGKILL or a crash left their socket folders behind.
  const int swept = remove_leftover_socket_folders(g_get_tmp_dir());
#ifdef QUILLMERE_TEST_BUILD
  if (swept) std::fprintf(stderr, "[test] leftover socket folders removed: %d\n", swept);
#else
  (void)swept;
#endif
  if (instance_fd_ >= 0) listen_for_second_starts(std::exchange(instance_fd_, -1));

  // The web-process extension asks the navigation hooks about top-level navigations.
  auto extensions = web_extensions_dir();
  if (!extensions) return std::unexpected(extensions.error());
  navigation_ = std::make_unique<NavigationChannel>(
      [this](std::uint64_t page, std::string_view url) { return allow_navigation(page, url); });
  if (std::string err = navigation_->start(); !err.empty()) {
    return std::unexpected("cannot listen for navigation requests: " + err);
  }
  webkit_web_context_add_path_to_sandbox(web_context_, navigation_->folder().c_str(), FALSE);
  webkit_web_context_set_web_extensions_directory(web_context_, extensions->c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(
      web_context_,
      g_variant_new("(ss)", navigation_->socket_path().c_str(), script_dialog_tag().c_str()));
  register_refused_scheme(web_context_);
  register_builtin_scheme(web_context_, std::string(config::kBuiltinScheme).c_str(), &builtin_);
#ifdef QUILLMERE_TEST_BUILD
  trust_test_certificates(web_context_);
#endif

  content_ = webkit_user_content_manager_new();
#ifdef QUILLMERE_TEST_BUILD
  bench_probe::install_raw_echo(content_);
#endif
  for (const auto& script : services_->init_scripts()) {
    // Every frame, at document start, whatever the top-level-only flag says.
    g_autoptr(WebKitUserScript) s =
        webkit_user_script_new(script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, s);
  }

  // Bridge commands and setup hooks, wired by the portable core on this backend's parts.
  core_ = std::make_unique<core::ShellCore>(ctx_, kGtkBuiltinOrigin, invoke_on_main);
  window_info_ = std::make_shared<GtkWindows>();
  watch_system_theme(window_info_.get());
  auto menus = std::make_shared<GtkMenus>(window_info_, core_->events(), ctx_->package.name,
                                          [this] { request_exit(0); });
  core::BackendParts parts{window_info_, std::make_shared<PixbufDecoder>(), menus,
                           std::make_shared<SniTrays>(core_->events(), menus)};
#ifdef QUILLMERE_TEST_BUILD
  parts.extra.push_back({"bridge-test",
                         {{"timings", bridge::Command::Runs::MainThread,
                           [](bridge::CommandContext&) -> bridge::CommandResult {
                             return bench_probe::take_summary();
                           }}}});
#endif
  return core_->build(*services_, std::move(parts));
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // No new windows: links meant for one are handled by page script.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      // WebKitGTK reports middle, Ctrl and Shift clicks as plain navigations; they ask for a
      // new window, which is refused.
      const guint mods = webkit_navigation_action_get_modifiers(action);
      if (webkit_navigation_action_get_navigation_type(action) ==
              WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
          (webkit_navigation_action_get_mouse_button(action) == 2 ||
           (mods & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return decide_response(view, decision);
    default:
      return FALSE;
  }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // window.open opens nothing
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto* w = static_cast<Window*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  const std::string address = uri ? uri : "";
  if (w->crashes.on_failure(std::chrono::steady_clock::now()) ==
      core::ReloadBudget::Action::Reload) {
    std::fprintf(stderr, "%s web process ended (reason %d); reloading the page\n",
                 config::kLogPrefix.data(), static_cast<int>(reason));
    webkit_web_view_reload(view);
    return;
  }
  std::fprintf(stderr, "%s web process ended (reason %d) again; showing the crash page\n",
               config::kLogPrefix.data(), static_cast<int>(reason));
  // No base address: the page's document gets an opaque origin, and the bridge refuses it.
  webkit_web_view_load_alternate_html(view, core::crash_page_html(address).c_str(), address.c_str(),
                                      nullptr);
}

void on_zoom_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  // Zoom shortcuts are off: whatever changed the zoom level, put it back.
  if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

// An address of a scheme the webview has no handler for (ssh:, smb:, ...).
bool cannot_show(const GError* error) {
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  // A refused navigation, or one the webview cannot show, fails quietly: no error page
  // replaces the page, and the window stays on it.
  if (g_str_has_prefix(uri, kRefusedScheme) || cannot_show(error)) return TRUE;
  // An unreachable address shows the shell's offline page instead of the engine's error.
  return static_cast<Window*>(data)->offline->take_failure(uri, error) ? TRUE : FALSE;
}

void on_window_destroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  w->shell->window_destroyed(w);
}

std::expected<void, std::string> GtkShell::create_window(const config::WindowSettings& s) {
  auto* w = new Window{this, s.label};
  g_autoptr(WebKitSettings) settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, core::devtools_enabled(s));
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_enable_javascript(settings, !s.javascript_disabled);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Pages restored from the back-forward cache would skip the navigation hooks.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  if (s.user_agent) webkit_settings_set_user_agent(settings, s.user_agent->c_str());

  w->view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "settings",
                                   settings, "user-content-manager", content_, nullptr));
  if (!w->view) {
    delete w;
    return std::unexpected("failed to create the webview");
  }
  w->zoom_hotkeys = s.zoom_hotkeys_enabled;
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), w);
  g_signal_connect(w->view, "create", G_CALLBACK(on_create), w);
  g_signal_connect(w->view, "load-failed", G_CALLBACK(on_load_failed), w);
  g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), w);
  if (!s.zoom_hotkeys_enabled) {
    g_signal_connect(w->view, "notify::zoom-level", G_CALLBACK(on_zoom_changed), w);
  }

  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(w->window);
  gtk_window_set_title(win, s.title.c_str());
  // On a small work area the window shrinks to fit it (GTK centres it there).
  const FittedSize fitted = fit_to_monitor(s);
  gtk_window_set_default_size(win, fitted.size.width, fitted.size.height);
  GdkGeometry geom{};
  int hints = 0;
  if (s.min_width || s.min_height) {
    geom.min_width = fitted.minimum.width;
    geom.min_height = fitted.minimum.height;
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (s.max_width || s.max_height) {
    geom.max_width = static_cast<int>(s.max_width.value_or(G_MAXSHORT));
    geom.max_height = static_cast<int>(s.max_height.value_or(G_MAXSHORT));
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints) gtk_window_set_geometry_hints(win, nullptr, &geom, static_cast<GdkWindowHints>(hints));
  if (s.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  if (s.x && s.y) gtk_window_move(win, static_cast<int>(*s.x), static_cast<int>(*s.y));
  gtk_window_set_resizable(win, s.resizable);
  gtk_window_set_decorated(win, s.decorations);
  gtk_window_set_deletable(win, s.closable);
  gtk_window_set_keep_above(win, s.always_on_top);
  gtk_window_set_keep_below(win, s.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(win, s.skip_taskbar);
  gtk_window_set_accept_focus(win, s.focusable);
  gtk_window_set_focus_on_map(win, s.focus);
  GList* icons = icon_list(ctx_->default_icon);
  gtk_window_set_icon_list(win, icons);
  g_list_free_full(icons, g_object_unref);

  w->bridge = std::make_unique<BridgeHost>(w->view, s.label, s.label, &core_->dispatcher());
  w->offline = std::make_unique<OfflinePage>(w->view);
  gtk_container_add(GTK_CONTAINER(w->window), page_box(win, w->view, consent_));
  connect_window_events(window_info_->add(s, win, w->view), core_->events(), s.drag_drop_enabled);
  g_signal_connect(w->window, "destroy", G_CALLBACK(on_window_destroy), w);
  windows_.push_back(w);

  webkit_web_view_load_uri(w->view, s.url.text.c_str());
  if (s.maximized) gtk_window_maximize(win);
  if (s.fullscreen) gtk_window_fullscreen(win);
  if (s.visible) gtk_widget_show_all(w->window);
  return {};
}

bool GtkShell::allow_navigation(std::uint64_t page_id, std::string_view url) {
  std::optional<WebviewRef> webview;
  for (Window* w : windows_) {
    if (webkit_web_view_get_page_id(w->view) == page_id) webview = WebviewRef{w->label, w->label};
  }
  return core::allow_top_level_navigation(*services_, webview, url);
}

void GtkShell::window_destroyed(Window* w) {
  if (WindowEntry* info = window_info_->find(w->label)) {
    window_gone(info);
    window_info_->remove(w->label);
  }
  std::erase(windows_, w);
  delete w;
  if (windows_.empty()) request_exit(0);
}

int GtkShell::run(std::function<void()> on_ready) {
  loop_ = g_main_loop_new(nullptr, FALSE);
  post_to_main(std::move(on_ready), G_PRIORITY_HIGH);
  calls_.open();
  g_main_loop_run(loop_);
  calls_.close();
  instance_.reset();  // the next shell may start now: a restart's, or the user's
  return exit_code_;
}

void GtkShell::request_exit(int code) {
  ending_ = true;
  post_to_main(
      [this, code] {
        exit_code_ = code;
        g_main_loop_quit(loop_);
      },
      G_PRIORITY_HIGH);
}

bool GtkShell::post_exit(int code) {
  if (!loop_ || !g_main_loop_is_running(loop_)) return false;
  request_exit(code);
  return true;
}

void GtkShell::pre_exit_cleanup() {
  // A shell started from now on is the user's next one, not this one's window to raise.
  ending_ = true;
  instance_.reset();
  std::size_t released = 0;
  for (Window* w : windows_) {
    if (w->bridge) released += w->bridge->release_all();
    gtk_widget_hide(w->window);
  }
  // The process ends right after this: let the display see the windows go now.
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
#ifdef QUILLMERE_TEST_BUILD
  for (Window* w : windows_) {
    std::fprintf(stderr, "[test] pre-exit clean-up: window %s %s\n", w->label.c_str(),
                 gtk_widget_get_visible(w->window) ? "visible" : "hidden");
  }
  std::fprintf(stderr, "[test] pre-exit clean-up: %zu resources released\n", released);
#else
  (void)released;
#endif
}

void GtkShell::show_windows() {
  // The end did not happen (an installer the system would not start): this shell stays the
  // one, unless another has started meanwhile.
  ending_ = false;
  if (!instance_name_.empty() && !instance_) {
    if (const int fd = take_instance_name(instance_name_); fd >= 0) listen_for_second_starts(fd);
  }
  for (Window* w : windows_) gtk_widget_show(w->window);
#ifdef QUILLMERE_TEST_BUILD
  std::fprintf(stderr, "[test] windows shown again: %zu\n", windows_.size());
#endif
}

void GtkShell::show_notice(std::string_view window_label, std::string text) {
  invoke_on_main([this, label = std::string(window_label), text = std::move(text)] {
    for (Window* w : windows_) {
      if (label.empty() || w->label == label) gtk::show_notice(w->view, text);
    }
  });
}

bool GtkShell::run_on_window_thread(const std::function<void()>& task) {
  return calls_.run(task, [](std::function<void()> t) {
    invoke_on_main(std::move(t));
    return true;
  });
}

}  // namespace

std::unique_ptr<WindowShell> make_gtk_shell() {
  return std::make_unique<GtkShell>();
}

}  // namespace qm::shell::gtk
