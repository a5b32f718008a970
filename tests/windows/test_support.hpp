#pragma once
// Helpers of the Windows layer tests: paths of the helper programs, scratch folders and the
// recorder's output.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace qm::windows_test {

// A program built next to the test executable, as a full path.
std::wstring sibling_program(const std::wstring& name);

// A new empty folder in the temporary directory; removal is left to the disposable prefix.
std::wstring scratch_folder(const std::wstring& name);

struct Recording {
  std::string command_line;
  std::vector<std::string> argv;  // CommandLineToArgvW's split, the program name first
};

// Points the recorder (through the inherited environment) at a fresh file in folder.
std::wstring expect_recording(const std::wstring& folder);
// Waits for the recorder to have written its file.
std::optional<Recording> wait_for_recording(const std::wstring& path,
                                            std::chrono::seconds limit = std::chrono::seconds(30));

std::string utf8(const std::wstring& text);

}  // namespace qm::windows_test
