// Starts the way the shell does on Windows, up to the webview: the message loop, then at its
// ready message the main window and its webview through the loader, failing start-up as the
// shell does. With --stand-in-loader the runtime's client step is a stand-in that refuses.
#include <windows.h>

#include <array>
#include <cstring>
#include <string>

#include "app/fatal.hpp"
#include "main_window.hpp"
#include "shell/win32/message_loop.hpp"
#include "shell/win32/window_set.hpp"

namespace {

using namespace qm::shell::win32;
using qm::windows_test::main_window;

std::expected<void, std::string> stand_in_refuses(const RuntimeFound& runtime) {
  return std::unexpected("the stand-in loader refuses WebView2 Runtime " + runtime.version + " (" +
                         std::string(qm::platform::windows::scope_name(runtime.scope)) + ")");
}

}  // namespace

int main(int argc, char** argv) {
  const bool stand_in = argc > 1 && std::strcmp(argv[1], "--stand-in-loader") == 0;
  MessageLoop loop;
  if (auto opened = loop.open(); !opened) {
    qm::app::fatal("error while running corvane desktop app: " + opened.error());
  }
  const std::array<std::uint8_t, 16 * 16 * 4> icon{};
  WindowSet windows(stand_in ? WebviewLoader(stand_in_refuses) : WebviewLoader(), icon, 16,
                    [] { PostQuitMessage(0); });
  const int code = loop.run([&] {
    if (auto made = windows.create(main_window()); !made) {
      qm::app::fatal("Failed to setup app: " + made.error());
    }
  });
  qm::app::exit_now(code);
}
