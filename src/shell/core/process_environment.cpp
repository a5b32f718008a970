// The running process as the base directories see it: its variables, files, program and
// working folder, and on Windows its known folders.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/core/base_directory.hpp"

#ifdef _WIN32
#include "platform/relaunch.hpp"
#include "platform/windows/safe_prefix.hpp"
#include "platform/windows/utf16.hpp"
#include "platform/windows/win32/environment.hpp"
#include "platform/windows/win32/known_folders.hpp"
#include "platform/windows/win32/text.hpp"
#endif

namespace qm::shell::core {

namespace {

// Copies the char8_t bytes of the path's UTF-8 form into a std::string unchanged.
std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

#ifdef _WIN32
// The program's path as users write it: without the \\?\ prefix where it names the same file.
std::string program_path() {
  // When the executable's path can't be found, the answer is an empty string, and so `executable`
  // is empty.
  auto path = platform::current_executable();
  if (!path) return {};
  const std::u16string wide = platform::windows::to_utf16(*path);
  const std::u16string_view plain = platform::windows::drop_safe_verbatim_prefix(wide);
  return platform::windows::to_utf8(std::wstring(plain.begin(), plain.end()));
}
#endif

}  // namespace

DirectoryEnvironment process_environment() {
  DirectoryEnvironment env;
  // Reads the file whole, in binary mode so no newlines are translated. The UTF-8 text goes back
  // to a filesystem path through u8string, and a file that can't be opened gives nullopt.
  env.read_file = [](const std::string& path) -> std::optional<std::string> {
    std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())),
                     std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  };
  // `ec` takes the errors of current_path and read_symlink, so a failure leaves `cwd` or
  // `executable` empty instead of throwing.
  std::error_code ec;
  env.cwd = utf8(std::filesystem::current_path(ec));
#ifdef _WIN32
  env.style = PathStyle::windows;
  // The name is converted to a wide string for the Windows environment lookup.
  env.getenv = [](std::string_view name) {
    return platform::windows::environment_variable(platform::windows::to_wide(name));
  };
  env.windows_folder =
      [](platform::windows::WindowsFolder folder) -> std::expected<std::string, std::string> {
    auto path = platform::windows::windows_folder_path(folder);
    if (!path) return std::unexpected(path.error().display());
    return std::move(*path);
  };
  env.executable = program_path();
#else
  env.getenv = [](std::string_view name) -> std::optional<std::string> {
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  };
  // On Linux the program's path is the target of the /proc/self/exe link.
  env.executable = utf8(std::filesystem::read_symlink("/proc/self/exe", ec));
#endif
  return env;
}

}  // namespace qm::shell::core
