// The Win32 backend's images, menus and tray on real Win32 (Wine here): the imaging component
// giving the GTK decoder's answers for the same bytes, menu bars built from the page's tree and
// their clicks as menu events, and tray icons in the notification area with their click events.
#include <windows.h>
// shellapi.h needs windows.h first.
#include <gtest/gtest.h>
#include <shellapi.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ico_maker.hpp"
#include "shell/core/native_events.hpp"
#include "shell/win32/image/image_handles.hpp"
#include "shell/win32/image/wic_decoder.hpp"
#include "shell/win32/menu/accelerator_keys.hpp"
#include "shell/win32/menu/win32_menus.hpp"
#include "shell/win32/tray/win32_trays.hpp"

namespace qm::windows_test {
namespace {

using namespace qm::shell;
using namespace qm::shell::win32;
using Bytes = std::vector<std::uint8_t>;
using nlohmann::json;

// A file that cannot be opened yields an empty vector, because its stream reads nothing.
Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Wine shows the build machine's root as drive Z:.
Bytes source_file(const std::string& path) {
  // QM_SOURCE_DIR is a Unix-style path, and Windows file APIs accept its forward slashes after the
  // drive prefix.
  return read_file("Z:" + std::string(QM_SOURCE_DIR) + "/" + path);
}

// The pixels the GTK decoder's test expects of the same files.
TEST(Images, DecodesAsTheGtkBackendDoes) {
  WicDecoder decoder;
  auto png = core::decode_image(decoder, source_file("tests/core/data/pixels.png"));
  ASSERT_TRUE(png) << png.error();
  EXPECT_EQ(png->width, 3u);
  EXPECT_EQ(png->height, 2u);
  // The 3x2 image is read top-down as RGBA. The green pixel keeps alpha 128 with full green, and
  // the fully transparent blue pixel keeps its 255 blue, so the colours stay straight, not
  // premultiplied.
  EXPECT_EQ(png->rgba, (Bytes{255, 0,   0,   255, 0, 255, 0, 128, 0,  0,  255, 0,  //
                              255, 255, 255, 255, 0, 0,   0, 255, 10, 20, 30,  255}));

  auto ico = core::decode_image(decoder, source_file("tests/core/data/two-sizes.ico"));
  ASSERT_TRUE(ico) << ico.error();
  EXPECT_EQ(ico->width, 32u);
  // The first pixel identifies which of the two images was picked: the 32-pixel one.
  EXPECT_EQ(Bytes(ico->rgba.begin(), ico->rgba.begin() + 4), (Bytes{0, 0, 200, 255}));
  // The program's icon file: its largest bitmap, not the PNG-compressed 256 px image.
  auto app = core::decode_image(decoder, source_file("icons/icon.ico"));
  ASSERT_TRUE(app) << app.error();
  EXPECT_EQ(app->width, 64u);

  auto jpeg = core::decode_image(decoder, source_file("tests/core/data/solid.jpg"));
  ASSERT_TRUE(jpeg) << jpeg.error();
  // 8x8 pixels of 4 bytes each is 256 bytes. JPEG is lossy, so the first pixel's channels are
  // allowed to be off by up to 3.
  ASSERT_EQ(jpeg->rgba.size(), 8u * 8u * 4u);
  const int expected[] = {200, 100, 50, 255};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(jpeg->rgba[i], expected[i], 3) << i;

  // Each case lists the images packed into an ICO and the index expected to be chosen, or none
  // when decoding must fail. The width and the first pixel's colour show which image came back.
  for (const auto& c : test::icon_choice_cases()) {
    SCOPED_TRACE(c.what);
    auto image = core::decode_image(decoder, test::make_ico(c.images));
    ASSERT_EQ(image.has_value(), c.chosen.has_value()) << (image ? "" : image.error());
    if (!c.chosen) continue;
    const test::IcoImage& want = c.images[*c.chosen];
    EXPECT_EQ(image->width, want.size);
    EXPECT_EQ(Bytes(image->rgba.begin(), image->rgba.begin() + 4),
              (Bytes{want.r, want.g, want.b, 255}));
  }
}

TEST(Images, RefusesBrokenDataWithTheFormatsName) {
  WicDecoder decoder;
  Bytes cut = source_file("tests/core/data/pixels.png");
  // 40 bytes keeps the 8-byte PNG signature and the header chunk, so the PNG codec is chosen but
  // the image data is missing.
  cut.resize(40);
  // The JPEG start bytes in front make the format look like JPEG, even though PNG data follows.
  Bytes disguised = {0xff, 0xd8, 0xff};
  const Bytes real = source_file("tests/core/data/pixels.png");
  disguised.insert(disguised.end(), real.begin(), real.end());
  const std::pair<Bytes, const char*> cases[] = {
      {cut, "cannot decode the PNG image: "},
      {disguised, "cannot decode the JPEG image: "},  // only the JPEG codec looks at it
      {{0, 0, 1, 0, 1, 0}, "cannot decode the ICO image: "},
  };
  for (const auto& [bytes, prefix] : cases) {
    auto image = core::decode_image(decoder, bytes);
    ASSERT_FALSE(image) << prefix;
    EXPECT_TRUE(image.error().starts_with(prefix)) << image.error();
    // The message must go on past the prefix with a reason.
    EXPECT_GT(image.error().size(), std::string(prefix).size()) << "says why";
  }
}

// The pixels a handle holds, read back as 32-bit top-down rows.
Bytes bitmap_pixels(HBITMAP bitmap, int size) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size;
  // A negative height asks for top-down rows. With 32 bits and BI_RGB, each pixel comes back as
  // blue, green, red, alpha.
  info.bmiHeader.biHeight = -size;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  Bytes out(static_cast<std::size_t>(size) * size * 4);
  HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, bitmap, 0, size, out.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(rows, size);
  return out;
}

TEST(Images, IconsKeepStraightAlphaAndMenuBitmapsArePremultiplied) {
  // 2x2, half-transparent orange: scaled to 4x4 it stays that colour everywhere.
  const core::RgbaImage image{2, 2, Bytes(16, 0)};
  core::RgbaImage orange = image;
  for (std::size_t i = 0; i < orange.rgba.size(); i += 4) {
    orange.rgba[i] = 200;
    orange.rgba[i + 1] = 100;
    orange.rgba[i + 3] = 128;
  }
  HBITMAP bitmap = bitmap_from_image(orange, 4);
  ASSERT_NE(bitmap, nullptr);
  DIBSECTION dib{};
  ASSERT_EQ(GetObjectW(bitmap, sizeof dib, &dib), static_cast<int>(sizeof dib));
  EXPECT_EQ(dib.dsBm.bmBitsPixel, 32);
  EXPECT_EQ(dib.dsBm.bmWidth, 4);
  // Menu bitmaps are premultiplied: 200*128/255 rounds to 100 and 100*128/255 rounds to 50. In
  // BGRA order that gives {0, 50, 100, 128} for each of the 4x4 pixels.
  EXPECT_EQ(bitmap_pixels(bitmap, 4), [] {
    Bytes want;
    for (int i = 0; i < 16; ++i) want.insert(want.end(), {0, 50, 100, 128});
    return want;
  }());
  DeleteObject(bitmap);

  HICON icon = icon_from_image(orange, 16);
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  // GetIconInfo hands back its own copies of the colour and mask bitmaps, and the caller must
  // delete them, as the lines below do.
  ASSERT_TRUE(GetIconInfo(icon, &info));
  const Bytes pixels = bitmap_pixels(info.hbmColor, 16);
  // The icon keeps straight alpha, so the BGRA bytes are the unscaled {0, 100, 200, 128}.
  EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 4), (Bytes{0, 100, 200, 128}));
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(icon);

  EXPECT_EQ(bitmap_from_image({}, 16), nullptr);
  // Ten bytes cannot be a whole number of 4-byte pixels, let alone 16x16 of them.
  EXPECT_EQ(icon_from_rgba(Bytes(10, 0), 16), nullptr) << "wrong length";
}

// Once a menu opens (its loop dispatches timers), chooses its first item from the keyboard;
// with no menu open, ends any menu mode.
void choose_first_item_soon() {
  // A thread timer with no window fires only when the thread's message loop dispatches it, which
  // is what a menu's modal loop does. Killing it first makes it fire once. "#32768" is the popup
  // menu window class. Pressing Down from no selection highlights the first item, and Enter
  // chooses it.
  SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (HWND popup = FindWindowW(L"#32768", nullptr)) {
      PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
      PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
    } else {
      EndMenu();
    }
  });
}

std::shared_ptr<core::MenuNode> node(core::MenuKind kind, std::string id, std::string text,
                                     std::vector<std::shared_ptr<core::MenuNode>> items = {}) {
  auto n = std::make_shared<core::MenuNode>();
  n->kind = kind;
  n->id = std::move(id);
  n->text = std::move(text);
  n->items = std::move(items);
  return n;
}

// Each predefined item gets a fresh id, its default text and, when one exists, its default
// accelerator, parsed on the assumption that it is valid.
std::shared_ptr<core::MenuNode> predefined(core::Predefined p) {
  auto n =
      node(core::MenuKind::Predefined, core::next_menu_id(), std::string(core::default_text(p)));
  n->predefined = p;
  if (auto a = core::default_accelerator(p); !a.empty())
    n->accelerator = *core::parse_accelerator(a);
  return n;
}

LRESULT CALLBACK plain_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND plain_window() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = plain_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"QmMenuTestWindow";
  // A later test in the same process registers the class again. That call fails, but the class
  // from the first call is still there for CreateWindowExW.
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"menus", WS_OVERLAPPEDWINDOW, 10, 10, 400, 300,
                              nullptr, nullptr, wc.hInstance, nullptr);
  // The window is shown without taking focus. Popups are refused over a hidden window.
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  return hwnd;
}

// What the bus delivered, as "<listener> <event name> <payload>": one listener for everything,
// one for window "main" only and one for events sent to the whole application only.
struct Heard {
  explicit Heard(core::EventBus& bus) {
    using core::EventTarget;
    // Three listeners times two event kinds is six registrations. Menu clicks in window main reach
    // "any" and "main"; tray events reach all three.
    for (auto [name, target] :
         {std::pair{"any", EventTarget::any()}, std::pair{"main", EventTarget::window("main")},
          std::pair{"app", EventTarget{EventTarget::Kind::App, ""}}}) {
      for (auto event : {core::native_event::kMenuEvent, core::native_event::kTrayIconEvent}) {
        bus.listen_native(std::string(event), target, [this, n = std::string(name)](const auto& e) {
          lines.push_back(n + " " + e.name + " " + e.payload.dump());
        });
      }
    }
  }
  // Empties the list, so each check sees only what arrived since the previous take.
  std::vector<std::string> take() { return std::exchange(lines, {}); }
  std::vector<std::string> lines;
};

class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    hwnd_ = plain_window();
    ASSERT_NE(hwnd_, nullptr);
    // The host's callbacks, in order: a window list holding just "main", a lookup from label to
    // the test window, a poster that queues tasks in posted_ so the test chooses when they run, a
    // recorder of editing commands, a quit counter, and the name.
    menus_ = std::make_shared<Win32Menus>(
        MenuHost{[this] { return std::vector<std::string>{"main"}; },
                 [this](std::string_view label) { return label == "main" ? hwnd_ : nullptr; },
                 [this](std::function<void()> task) {
                   posted_.push_back(std::move(task));
                   return true;
                 },
                 [this](HWND hwnd, std::string_view command) {
                   edits_.push_back((hwnd == hwnd_ ? "main " : "? ") + std::string(command));
                 },
                 [this] { ++quits_; }, "Quillmere"},
        bus_);
  }
  void TearDown() override {
    // The menus go first, while their window still exists.
    menus_.reset();
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
  }

  // The bar's File submenu.
  HMENU file_menu() const { return GetSubMenu(GetMenu(hwnd_), 0); }
  // The command id of the File submenu's item at `position`.
  WORD id_at(int position) const { return static_cast<WORD>(GetMenuItemID(file_menu(), position)); }
  // Sent, not posted, so the click's effects are visible as soon as this returns.
  void click(int position) { SendMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(id_at(position), 0), 0); }

  // Declared before heard_, so it already exists when Heard registers its listeners on it.
  std::shared_ptr<core::EventBus> bus_ = std::make_shared<core::EventBus>();
  Heard heard_{*bus_};
  HWND hwnd_ = nullptr;
  std::shared_ptr<Win32Menus> menus_;
  std::vector<std::function<void()>> posted_;
  std::vector<std::string> edits_;
  int quits_ = 0;
};

// A File menu: New (Ctrl+N), a checked Wrap, a separator, an icon item, a disabled item, a
// predefined Copy, and an item of another platform's application menu (shown nowhere here).
std::shared_ptr<core::MenuNode> file_tree() {
  using core::MenuKind;
  auto item = node(MenuKind::Normal, "new", "&New");
  item->accelerator = *core::parse_accelerator("Ctrl+N");
  auto wrap = node(MenuKind::Check, "wrap", "Wrap");
  wrap->checked = true;
  auto icon = node(MenuKind::Icon, "pic", "Picture");
  icon->icon = std::make_shared<core::ImageResource>(core::RgbaImage{1, 1, {0, 0, 255, 255}});
  auto off = node(MenuKind::Normal, "off", "Off");
  off->enabled = false;
  auto reload = node(MenuKind::Normal, "reload", "Reload");
  reload->accelerator = *core::parse_accelerator("F5");
  // The tree's File menu holds nine items, but Services is not shown on Windows, so the bar has
  // eight.
  auto file = node(MenuKind::Submenu, "file", "&File",
                   {item, wrap, predefined(core::Predefined::Separator), icon, off,
                    predefined(core::Predefined::Copy), predefined(core::Predefined::Services),
                    reload, predefined(core::Predefined::Quit)});
  return node(MenuKind::Menu, "root", "", {file});
}

std::string item_text(HMENU menu, int position) {
  wchar_t text[128] = {};
  GetMenuStringW(menu, static_cast<UINT>(position), text, 128, MF_BYPOSITION);
  std::string out;
  // Each wide character is narrowed to one char, which is enough for the ASCII texts used here.
  for (wchar_t* c = text; *c; ++c) out += static_cast<char>(*c);
  return out;
}

TEST_F(Menus, TheBarShowsTheTree) {
  ASSERT_TRUE(menus_->set_window_menu("main", file_tree()));
  ASSERT_NE(GetMenu(hwnd_), nullptr);
  EXPECT_EQ(item_text(GetMenu(hwnd_), 0), "&File");
  struct Row {
    const char* text;
    UINT type, state;
    bool bitmap;
  };
  // An accelerator is appended to the item text after a tab. The predefined Copy and Quit bring
  // their own texts and keys.
  const Row rows[] = {
      {"&New\tCtrl+N", MFT_STRING, MFS_ENABLED, false},
      {"Wrap", MFT_STRING, MFS_CHECKED, false},
      {"", MFT_SEPARATOR, 0, false},
      {"Picture", MFT_STRING, MFS_ENABLED, true},
      {"Off", MFT_STRING, MFS_DISABLED, false},
      {"&Copy\tCtrl+C", MFT_STRING, MFS_ENABLED, false},
      {"Reload\tF5", MFT_STRING, MFS_ENABLED, false},
      {"&Quit\tCtrl+Q", MFT_STRING, MFS_ENABLED, false},
  };
  HMENU file = file_menu();
  ASSERT_EQ(GetMenuItemCount(file), static_cast<int>(std::size(rows)));
  for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_BITMAP;
    ASSERT_TRUE(GetMenuItemInfoW(file, static_cast<UINT>(i), TRUE, &info));
    EXPECT_EQ(item_text(file, i), rows[i].text) << i;
    // Only the separator bit is compared; other type bits may differ.
    EXPECT_EQ(info.fType & MFT_SEPARATOR, rows[i].type & MFT_SEPARATOR) << i;
    EXPECT_EQ(info.hbmpItem != nullptr, rows[i].bitmap) << i;
    if (rows[i].type == MFT_SEPARATOR) continue;  // Wine greys separators
    EXPECT_EQ(info.fState & (MFS_CHECKED | MFS_DISABLED), rows[i].state) << i;
  }
  EXPECT_FALSE(menus_->set_window_menu("other", file_tree()));
  // A label the host does not know is refused, with its name in the message.
  EXPECT_EQ(menus_->set_window_menu("other", file_tree()).error(), "window `other` not found");
}

TEST_F(Menus, ClicksBecomeMenuEventsForTheWindowOrActions) {
  auto tree = file_tree();
  ASSERT_TRUE(menus_->set_window_menu("main", tree));
  const std::string event(core::native_event::kMenuEvent);
  // Positions in the bar's File menu: 0 New, 1 Wrap, 2 separator, 3 Picture, 4 Off, 5 Copy, 6
  // Reload, 7 Quit.
  click(0);
  EXPECT_EQ(heard_.take(),
            (std::vector<std::string>{"any " + event + " \"new\"", "main " + event + " \"new\""}));

  // A check item flips in the tree and on screen, then reports.
  click(1);
  EXPECT_FALSE(tree->items[0]->items[1]->checked);
  EXPECT_EQ(GetMenuState(file_menu(), 1, MF_BYPOSITION) & MF_CHECKED, 0u);
  EXPECT_EQ(heard_.take().size(), 2u);

  // The disabled item is sent a WM_COMMAND directly here, and the backend still ignores it.
  click(4);  // disabled: nothing
  click(5);  // Copy: the webview's editing command, no event
  click(7);  // Quit
  EXPECT_EQ(heard_.take(), std::vector<std::string>{});
  EXPECT_EQ(edits_, std::vector<std::string>{"main copy"});
  EXPECT_EQ(quits_, 1);
}

TEST_F(Menus, AcceleratorsAreTakenFromTheLoop) {
  ASSERT_TRUE(menus_->set_window_menu("main", file_tree()));
  // The fields are window, message and virtual key. F5 is Reload's accelerator, so it is consumed
  // and reported.
  MSG key{hwnd_, WM_KEYDOWN, VK_F5, 0, 0, {}};
  EXPECT_TRUE(menus_->translate_accelerator(key));
  EXPECT_EQ(heard_.take().size(), 2u) << "Reload's event";
  MSG other{hwnd_, WM_KEYDOWN, VK_F6, 0, 0, {}};
  EXPECT_FALSE(menus_->translate_accelerator(other));
  MSG up{hwnd_, WM_KEYUP, VK_F5, 0, 0, {}};
  // Only key-down messages are translated.
  EXPECT_FALSE(menus_->translate_accelerator(up));
}

TEST_F(Menus, ChangesToTheTreeShowAtOnce) {
  auto tree = file_tree();
  ASSERT_TRUE(menus_->set_window_menu("main", tree));
  auto& file = tree->items[0];
  file->items[0]->text = "&Open";
  // With no accelerator left, the item's text loses its tab suffix.
  file->items[0]->accelerator.reset();
  file->items[4]->enabled = true;
  menus_->item_changed(*file->items[0]);
  EXPECT_EQ(item_text(file_menu(), 0), "&Open");
  EXPECT_EQ(GetMenuState(file_menu(), 4, MF_BYPOSITION) & MF_DISABLED, 0u);

  file->items.push_back(node(core::MenuKind::Normal, "late", "Late"));
  // After the list changes, the submenu holds nine items, and the new one at position 8 reports
  // its own id.
  menus_->items_changed(*file);
  ASSERT_EQ(GetMenuItemCount(file_menu()), 9);
  click(8);
  EXPECT_EQ(heard_.take().at(0),
            "any " + std::string(core::native_event::kMenuEvent) + " \"late\"");
}

TEST_F(Menus, PopupsOpenFromTheLoopOverAShownWindow) {
  auto tree = file_tree();
  EXPECT_EQ(menus_->popup(tree, "nowhere", std::nullopt).error(), "window `nowhere` not found");
  ShowWindow(hwnd_, SW_HIDE);
  // A window that exists but is hidden is refused with a different message.
  EXPECT_EQ(menus_->popup(tree, "main", std::nullopt).error(), "window `main` is not shown");
  ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  ASSERT_TRUE(menus_->popup(tree->items[0], "main", core::MenuPoint{10, 10}));
  ASSERT_EQ(posted_.size(), 1u) << "answered before the menu's own loop runs";
  // Chosen from the keyboard once open: the first item.
  choose_first_item_soon();
  // The queued task opens the menu. Its modal loop dispatches the timer set just before, which
  // chooses New.
  posted_.front()();
  EXPECT_EQ(heard_.take(),
            (std::vector<std::string>{
                "any " + std::string(core::native_event::kMenuEvent) + " \"new\"",
                "main " + std::string(core::native_event::kMenuEvent) + " \"new\""}));
}

TEST_F(Menus, AcceleratorsBecomeTableRows) {
  struct Case {
    const char* text;
    std::optional<ACCEL> row;
  };
  const Case cases[] = {
      {"Ctrl+S", ACCEL{FVIRTKEY | FCONTROL, 'S', 7}},
      {"Ctrl+Alt+Shift+F12", ACCEL{FVIRTKEY | FCONTROL | FALT | FSHIFT, VK_F12, 7}},
      {"Ctrl+Digit1", ACCEL{FVIRTKEY | FCONTROL, '1', 7}},
      {"PageUp", ACCEL{FVIRTKEY, VK_PRIOR, 7}},
      {"Ctrl+Plus", ACCEL{FVIRTKEY | FCONTROL, VK_OEM_PLUS, 7}},
      {"Ctrl+[", ACCEL{FVIRTKEY | FCONTROL, VK_OEM_4, 7}},
      {"Super+A", std::nullopt},  // a table has no Windows-key modifier
  };
  for (const auto& c : cases) {
    auto parsed = core::parse_accelerator(c.text);
    ASSERT_TRUE(parsed) << c.text;
    auto row = accelerator_row(*parsed, 7);
    ASSERT_EQ(row.has_value(), c.row.has_value()) << c.text;
    if (!row) continue;
    EXPECT_EQ(row->fVirt, c.row->fVirt) << c.text;
    EXPECT_EQ(row->key, c.row->key) << c.text;
    EXPECT_EQ(row->cmd, 7) << c.text;
  }
}

// Full screen and back: the window returns with the frame it had, not a default one.
TEST_F(Menus, FullScreenGivesBackTheWindowsOwnFrame) {
  // A frame that cannot be resized or maximized. SWP_FRAMECHANGED below makes the new style take
  // effect.
  const LONG_PTR fixed = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE;
  SetWindowLongPtrW(hwnd_, GWL_STYLE, fixed);
  SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  auto view =
      node(core::MenuKind::Submenu, "view", "View", {predefined(core::Predefined::Fullscreen)});
  ASSERT_TRUE(menus_->set_window_menu("main", node(core::MenuKind::Menu, "root", "", {view})));
  RECT before{};
  GetWindowRect(hwnd_, &before);

  // Position 0 of the bar's first submenu is the Fullscreen item, so each click toggles full
  // screen.
  click(0);
  EXPECT_EQ(GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_CAPTION, 0) << "full screen has no frame";
  click(0);
  // Masking with WS_OVERLAPPEDWINDOW shows that no resizing or maximize bits were added back when
  // the frame returned.
  EXPECT_EQ(GetWindowLongPtrW(hwnd_, GWL_STYLE) & (WS_OVERLAPPEDWINDOW | WS_VISIBLE), fixed);
  RECT after{};
  GetWindowRect(hwnd_, &after);
  EXPECT_TRUE(EqualRect(&before, &after));
}

TEST_F(Menus, AClosedWindowTakesItsBarAlong) {
  ASSERT_TRUE(menus_->set_window_menu("main", file_tree()));
  DestroyWindow(hwnd_);
  hwnd_ = nullptr;
  // The lookup now maps "main" to a null window, so the label counts as unknown.
  EXPECT_EQ(menus_->set_window_menu("main", file_tree()).error(), "window `main` not found");
  MSG key{nullptr, WM_KEYDOWN, VK_F5, 0, 0, {}};
  EXPECT_FALSE(menus_->translate_accelerator(key));
}

// Whether the notification area holds icon `uid` of `hwnd`: only a held icon can be changed.
bool tray_holds(HWND hwnd, UINT uid) {
  NOTIFYICONDATAW d{};
  d.cbSize = sizeof d;
  d.hWnd = hwnd;
  d.uID = uid;
  // A modify with no fields flagged changes nothing and succeeds only for an icon the area holds.
  return Shell_NotifyIconW(NIM_MODIFY, &d);
}

class Tray : public ::testing::Test {
 protected:
  std::shared_ptr<core::EventBus> bus_ = std::make_shared<core::EventBus>();
  Heard heard_{*bus_};
  // A host with no windows, a poster that always refuses, and no editing or quit callbacks. The
  // trays use these menus for icon menus.
  std::shared_ptr<Win32Menus> menus_ =
      std::make_shared<Win32Menus>(MenuHost{[] { return std::vector<std::string>{}; },
                                            [](std::string_view) -> HWND { return nullptr; },
                                            [](std::function<void()>) { return false; },
                                            {},
                                            {},
                                            "Quillmere"},
                                   bus_);
  Win32Trays trays_{bus_, menus_};
};

core::TrayState tray_state(std::string id) {
  core::TrayState s;
  s.id = std::move(id);
  s.tooltip = "Quillmere";
  s.icon = std::make_shared<core::ImageResource>(core::RgbaImage{1, 1, {255, 0, 0, 255}});
  return s;
}

// Whether Wine's notification area (explorer.exe's "Wine System Tray" window, an X window of
// that name) shows within two seconds as `shown` says.
bool wine_tray_shown(bool shown) {
  // 40 tries 50 ms apart is two seconds.
  for (int i = 0; i < 40; ++i) {
    HWND tray = FindWindowW(nullptr, L"Wine System Tray");
    if ((tray && IsWindowVisible(tray)) == shown) return true;
    Sleep(50);
  }
  return false;
}

TEST_F(Tray, IconsArePutUpChangedAndTakenDown) {
  auto hidden_only = tray_state("a");
  hidden_only.visible = false;
  ASSERT_TRUE(trays_.show(hidden_only));
  EXPECT_TRUE(wine_tray_shown(false)) << "a hidden icon shows nothing";
  trays_.remove("a");
  ASSERT_TRUE(trays_.show(tray_state("a")));
  ASSERT_NE(trays_.window(), nullptr);
  // This test expects the icon put up again for "a" to have uid 2, and "b" below to have uid 3.
  EXPECT_TRUE(tray_holds(trays_.window(), 2));
  EXPECT_TRUE(wine_tray_shown(true));
  auto hidden = tray_state("a");
  hidden.visible = false;
  // szTip holds 128 wide characters, so 300 would not fit.
  hidden.tooltip = std::string(300, 'x');  // longer than the area keeps
  hidden.icon = nullptr;                   // the program's icon
  ASSERT_TRUE(trays_.show(hidden));
  // A hidden icon is still held by the area, even though Wine's tray window disappears.
  EXPECT_TRUE(tray_holds(trays_.window(), 2));
  EXPECT_TRUE(wine_tray_shown(false));
  ASSERT_TRUE(trays_.show(tray_state("b")));
  EXPECT_TRUE(tray_holds(trays_.window(), 3));
  trays_.remove("a");
  trays_.remove("unknown");
  EXPECT_FALSE(tray_holds(trays_.window(), 2));
  EXPECT_TRUE(tray_holds(trays_.window(), 3));

  // A taskbar started anew knows no icons: each is put up again.
  NOTIFYICONDATAW d{};
  d.cbSize = sizeof d;
  d.hWnd = trays_.window();
  d.uID = 3;
  // Removes icon 3 behind the trays' back. The broadcast that a new taskbar sends then makes them
  // put it up again.
  Shell_NotifyIconW(NIM_DELETE, &d);
  SendMessageW(trays_.window(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(tray_holds(trays_.window(), 3));

  trays_.remove_all();
  EXPECT_FALSE(tray_holds(trays_.window(), 3));
  EXPECT_TRUE(wine_tray_shown(false));
}

TEST_F(Tray, ClicksBecomeTrayEventsForEveryone) {
  ASSERT_TRUE(trays_.show(tray_state("a")));
  const std::string event(core::native_event::kTrayIconEvent);
  struct Case {
    UINT message;
    const char* button;  // null: no event
  };
  const Case cases[] = {
      {WM_LBUTTONUP, "Left"},    {WM_MBUTTONUP, "Middle"}, {WM_RBUTTONUP, "Right"},
      {WM_CONTEXTMENU, nullptr},  // follows the right button: reported once
      {WM_MOUSEMOVE, nullptr},
  };
  for (const auto& c : cases) {
    // Version 4's form: the point (physical) in wParam, the event and the icon in lParam.
    SendMessageW(trays_.window(), WM_APP + 20, MAKEWPARAM(300, 20), MAKELPARAM(c.message, 1));
    const auto lines = heard_.take();
    if (!c.button) {
      EXPECT_EQ(lines, std::vector<std::string>{}) << c.message;
      continue;
    }
    const json payload{{"id", "a"},
                       {"type", "Click"},
                       {"button", c.button},
                       {"buttonState", "Up"},
                       {"position", {{"x", 300}, {"y", 20}}}};
    // Tray events are addressed to the whole application, so all three listeners hear each one.
    EXPECT_EQ(lines, (std::vector<std::string>{"any " + event + " " + payload.dump(),
                                               "main " + event + " " + payload.dump(),
                                               "app " + event + " " + payload.dump()}));
  }
  // Another icon's id: not ours.
  SendMessageW(trays_.window(), WM_APP + 20, 0, MAKELPARAM(WM_LBUTTONUP, 9));
  EXPECT_EQ(heard_.take(), std::vector<std::string>{});
}

TEST_F(Tray, AnIconsMenuOpensWhereTheDesktopWouldAndReportsToAll) {
  auto state = tray_state("a");
  auto show = node(core::MenuKind::Normal, "show", "Show");
  state.menu = node(core::MenuKind::Menu, "m", "", {show});
  state.menu_on_left_click = false;
  ASSERT_TRUE(trays_.show(state));
  SendMessageW(trays_.window(), WM_APP + 20, MAKEWPARAM(300, 20), MAKELPARAM(WM_RBUTTONUP, 1));
  // With the menu set not to open on left clicks, a right button-up only leads to the context-menu
  // message that follows.
  EXPECT_EQ(heard_.take(), std::vector<std::string>{}) << "a right click opens the menu";
  choose_first_item_soon();
  // The popup's modal loop runs inside this send and dispatches the timer, which chooses Show.
  SendMessageW(trays_.window(), WM_APP + 20, MAKEWPARAM(300, 20), MAKELPARAM(WM_CONTEXTMENU, 1));
  const std::string event(core::native_event::kMenuEvent);
  EXPECT_EQ(heard_.take(),
            (std::vector<std::string>{"any " + event + " \"show\"", "main " + event + " \"show\"",
                                      "app " + event + " \"show\""}));
  // Left clicks activate unless the menu is to open on them.
  SendMessageW(trays_.window(), WM_APP + 20, MAKEWPARAM(1, 2), MAKELPARAM(WM_LBUTTONUP, 1));
  // The click event is reported once to each of the three listeners.
  EXPECT_EQ(heard_.take().size(), 3u);
}

}  // namespace
}  // namespace qm::windows_test
