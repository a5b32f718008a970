/*
 * Keeps the shell's windows as entries of settings, handle and content, in creation order. create
 * makes the window, checks for the runtime, and makes the content; only then does it add the entry
 * and show the window. Each window's destroy callback removes its entry, and removing the last one
 * runs on_last_closed. The destructor clears that callback first, so tearing down the set never
 * ends the loop.
 */
#include "shell/win32/window_set.hpp"

#include <algorithm>
#include <memory>

#include "shell/win32/image/image_handles.hpp"
#include "shell/win32/missing_runtime_dialog.hpp"
#include "shell/win32/top_level_window.hpp"

namespace qm::shell::win32 {

WindowSet::WindowSet(WebviewLoader loader, std::span<const std::uint8_t> default_icon,
                     int icon_size, std::function<void()> on_last_closed, ContentMaker make_content)
    : loader_(std::move(loader)),
      make_content_(std::move(make_content)),
      icon_(icon_from_rgba(default_icon, icon_size)),
      on_last_closed_(std::move(on_last_closed)) {
  use_monitor_scale();
}

WindowSet::~WindowSet() {
  // The windows call back into the set: they go first.
  on_last_closed_ = nullptr;
  while (!windows_.empty()) {
    HWND hwnd = windows_.back().hwnd;
    // A successful DestroyWindow removes the entry through the callback. A failed one would never
    // do so, so the entry is erased here to end the loop.
    if (!DestroyWindow(hwnd))
      std::erase_if(windows_, [hwnd](const Entry& e) { return e.hwnd == hwnd; });
  }
  if (icon_) DestroyIcon(icon_);
}

std::expected<void, std::string> WindowSet::create(const config::WindowSettings& s) {
  // Known to the set only once kept, so a window given up on never ends the loop.
  auto kept = std::make_shared<HWND>(nullptr);
  auto hwnd = create_top_level_window(s, icon_, [this, kept] {
    if (*kept) destroyed(*kept);
  });
  if (!hwnd) return std::unexpected(hwnd.error());

  if (auto loaded = loader_.load(); !loaded) {
    // The dialog is shown at most once per set, and only for a missing runtime, not for a client
    // that failed to load.
    if (loaded.error().kind == WebviewLoadError::Kind::NoRuntime && !told_missing_runtime_) {
      told_missing_runtime_ = true;
      show_missing_runtime_dialog();
    }
    DestroyWindow(*hwnd);
    return std::unexpected("cannot create the webview: " + loaded.error().description);
  }
  std::unique_ptr<WindowContent> content;
  // Without a content maker the window is kept with no content.
  if (make_content_) {
    auto made = make_content_(*hwnd, s);
    if (!made) {
      DestroyWindow(*hwnd);
      return std::unexpected("cannot create the webview: " + made.error());
    }
    content = std::move(*made);
  }

  *kept = *hwnd;
  // Entries are appended, so the destructor destroys the newest window first.
  windows_.push_back({s, *hwnd, std::move(content)});
  show_top_level_window(*hwnd, s);
  return {};
}

void WindowSet::destroyed(HWND hwnd) {
  std::erase_if(windows_, [hwnd](const Entry& e) { return e.hwnd == hwnd; });
  // The callback runs only when removal leaves the set empty. A handle not in the set does not
  // trigger it unless the set was already empty.
  if (windows_.empty() && on_last_closed_) on_last_closed_();
}

void WindowSet::hide_all() {
  for (const Entry& e : windows_) ShowWindow(e.hwnd, SW_HIDE);
}

std::size_t WindowSet::release_resources() {
  std::size_t released = 0;
  for (const Entry& e : windows_) {
    if (e.content) released += e.content->release_resources();
  }
  return released;
}

void WindowSet::show_all() {
  for (const Entry& e : windows_) ShowWindow(e.hwnd, SW_SHOW);
}

const WindowSet::Entry* WindowSet::entry(std::string_view label) const {
  auto it =
      std::ranges::find_if(windows_, [&](const Entry& e) { return e.settings.label == label; });
  return it == windows_.end() ? nullptr : &*it;
}

HWND WindowSet::find(std::string_view label) const {
  const Entry* e = entry(label);
  return e ? e->hwnd : nullptr;
}

void WindowSet::run_editing_command(HWND hwnd, std::string_view command) {
  // The window is found by its handle, not its label. An unknown handle or a window without
  // content does nothing.
  auto it = std::ranges::find(windows_, hwnd, &Entry::hwnd);
  if (it != windows_.end() && it->content) it->content->run_editing_command(command);
}

}  // namespace qm::shell::win32
