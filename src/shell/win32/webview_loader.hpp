#pragma once
// Finds the WebView2 Runtime the documented way (its "pv" registry values) and hands the found
// version to the step that loads the runtime's client. That step is the WebView2 SDK's part,
// which this program does not carry: the default one refuses, and tests put their own in.
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "platform/windows/webview_runtime.hpp"

namespace qm::shell::win32 {

using platform::windows::RuntimeFound;
using platform::windows::RuntimeVersionReading;

// Loads the client of the found runtime; a description of the failure otherwise.
using RuntimeClientLoader = std::function<std::expected<void, std::string>(const RuntimeFound&)>;

struct WebviewLoadError {
  enum class Kind { NoRuntime, NotLoaded };
  Kind kind = Kind::NoRuntime;
  std::string description;
};

// The three "pv" values, in asking order: per-machine under WOW6432Node, per-machine, per-user.
std::vector<RuntimeVersionReading> read_runtime_registry();

// The default client step of this build: the webview is not built into this program.
std::expected<void, std::string> client_not_built_in(const RuntimeFound& runtime);

class WebviewLoader {
 public:
  explicit WebviewLoader(RuntimeClientLoader load_client = client_not_built_in)
      : load_client_(std::move(load_client)) {}

  // Asks the registry afresh each time: a runtime installed meanwhile is found.
  std::expected<void, WebviewLoadError> load() const;

 private:
  RuntimeClientLoader load_client_;
};

}  // namespace qm::shell::win32
