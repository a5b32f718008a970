#pragma once
// Events the window shell emits by itself, to the window's (or webview's) label.
#include <string_view>

namespace qm::shell::core::native_event {

inline constexpr std::string_view kResize = "velmar://resize";               // {width, height}
inline constexpr std::string_view kMove = "velmar://move";                   // {x, y}
inline constexpr std::string_view kFocus = "velmar://focus";                 // null
inline constexpr std::string_view kBlur = "velmar://blur";                   // null
inline constexpr std::string_view kThemeChanged = "velmar://theme-changed";  // "light" | "dark"
inline constexpr std::string_view kScaleChange = "velmar://scale-change";    // {scaleFactor, size}
inline constexpr std::string_view kCloseRequested = "velmar://close-requested";  // null
inline constexpr std::string_view kDestroyed = "velmar://destroyed";             // null
inline constexpr std::string_view kDragEnter = "velmar://drag-enter";  // {paths, position}
inline constexpr std::string_view kDragOver = "velmar://drag-over";    // {position}
inline constexpr std::string_view kDragDrop = "velmar://drag-drop";    // {paths, position}
inline constexpr std::string_view kDragLeave = "velmar://drag-leave";  // null
// A menu item was chosen: the item's id. To the window for its menu bar and popups, else to all.
inline constexpr std::string_view kMenuEvent = "velmar://menu-event";
// {id, type, button, buttonState, position}: the desktop activated a tray icon. To all.
inline constexpr std::string_view kTrayIconEvent = "velmar://tray-icon-event";

}  // namespace qm::shell::core::native_event
