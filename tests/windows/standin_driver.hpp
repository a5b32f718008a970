#pragma once
// The test's end of the stand-in WebView2 runtime: installing it into the prefix, sending it
// commands and reading what it logged (see standin/host.hpp).
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm::windows_test {

using Json = nlohmann::ordered_json;

inline constexpr wchar_t kStandInVersion[] = L"144.0.3719.77";

// The stand-in as a per-user runtime in this prefix: the DLL in EBWebView\x64 under
// C:\qm-webview2\<version>, the EdgeUpdate ClientState "EBWebView" value the loader reads and the
// Clients "pv" value the shell's own lookup reads. Removed again at the end.
class InstalledStandIn {
 public:
  InstalledStandIn();
  ~InstalledStandIn();
  const std::wstring& folder() const { return folder_; }

 private:
  std::wstring folder_;
};

// The stand-in's build folder (QM_STANDIN_FOLDER), for WEBVIEW2_BROWSER_EXECUTABLE_FOLDER.
std::wstring standin_build_folder();

// A fresh folder for the stand-in's log and commands, named to it (and to programs started
// after) through QM_STANDIN_DIR.
class StandInChannel {
 public:
  StandInChannel();
  const std::wstring& folder() const { return folder_; }
  void command(const Json& c) const;
  // Entries logged since the channel was made.
  std::vector<Json> entries() const;
  std::vector<Json> entries(const std::string& event) const;
  // Waits until pred holds on the entries; between looks, idle() runs (a message pump, say).
  bool wait(const std::function<bool(const std::vector<Json>&)>& pred,
            std::chrono::milliseconds limit = std::chrono::seconds(30),
            const std::function<void()>& idle = {}) const;
  bool wait_for_event(const std::string& event, std::size_t count = 1,
                      std::chrono::milliseconds limit = std::chrono::seconds(30),
                      const std::function<void()>& idle = {}) const;

 private:
  std::wstring folder_;
};

}  // namespace qm::windows_test
