/*
 * Builds the handler that serves built-in pages from the embedded assets, stamping each response
 * with the main window's webview origin, which is computed once when the handler is made. In the
 * test build it also rewrites the shipped workbench origin in served bytes. Requests under the
 * predecoded host go to a lookup over pre-decoded copies of the same table.
 */
#include "app/builtin_assets.hpp"

#include <string>

#include "assets/builtin_response.hpp"
#include "assets/embedded_assets.hpp"
#include "assets/predecoded.hpp"
#include "config/constants.hpp"
#include "config/workbench.hpp"

namespace qm::app {

namespace {

// The address the window's webview loads first, as the webview origin rule reads it.
std::string first_address(const config::WindowSettings& w) {
  // An app-relative address is put under the built-in scheme's localhost host; for example, text
  // "/index.html" becomes "<scheme>://localhost/index.html".
  if (w.url.kind == config::WindowUrl::Kind::App) {
    return std::string(config::kBuiltinScheme) + "://localhost" + w.url.text;
  }
  return w.url.text;
}

std::string main_webview_origin(const config::ShellContext& ctx) {
  for (const auto& w : ctx.config.windows) {
    if (w.label == config::kMainWindowLabel) {
      // Only the first window labelled main counts.
      return assets::webview_origin(first_address(w), w.use_https_scheme);
    }
  }
  // With no main window, the origin is the string "null".
  return "null";
}

shell::BuiltinResponse to_shell(assets::AssetResponse r) {
  // Field order follows shell::BuiltinResponse; headers and body are moved, and the content type
  // is copied into a string.
  return {r.status, std::string(r.content_type), std::move(r.headers), std::move(r.body)};
}

#ifdef QUILLMERE_TEST_BUILD
constexpr std::string_view kPredecodedPrefix = "velmar://predecoded/";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // Searching resumes after the inserted text, so a replacement that contains `from` is not
  // replaced again.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The start page's workbench and installer addresses follow QUILLMERE_TEST_WORKBENCH.
assets::AssetLookup with_test_workbench(assets::AssetLookup inner) {
  return [inner = std::move(inner)](std::string_view path) {
    auto asset = inner(path);
    if (asset) replace_all(asset->bytes, config::kWorkbenchOrigin, config::workbench_origin());
    return asset;
  };
}
#endif

}  // namespace

shell::BuiltinHandler builtin_assets_handler(const config::ShellContext& ctx) {
  const assets::AssetTable& table = assets::embedded_assets();
  // The table is captured by reference, so the object embedded_assets() returns must outlive the
  // handler.
  assets::AssetLookup lookup = [&table](std::string_view path) {
    return assets::lookup_asset(table, path);
  };
  std::string origin = main_webview_origin(ctx);
#ifdef QUILLMERE_TEST_BUILD
  return [origin, lookup = with_test_workbench(std::move(lookup)),
          predecoded = with_test_workbench(assets::predecoded_lookup(table))](
             const shell::BuiltinRequest& req) {
    // The prefix test picks the lookup for each request; the whole URI is still passed to
    // serve_builtin.
    const bool baseline = std::string_view(req.uri).starts_with(kPredecodedPrefix);
    return to_shell(assets::serve_builtin(baseline ? predecoded : lookup, req.uri, origin));
  };
#else
  return [origin, lookup = std::move(lookup)](const shell::BuiltinRequest& req) {
    return to_shell(assets::serve_builtin(lookup, req.uri, origin));
  };
#endif
}

}  // namespace qm::app
