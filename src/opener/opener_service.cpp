/*
 * Registers the opener service. opener_service builds one shared OpenerState, which the setup hook
 * and every command closure hold, so the configuration read at setup is what later commands see.
 * Each command reads its arguments, resolves the caller's scope, checks the target against it, and
 * only then calls the system opener or revealer. Any failure becomes the text the page's promise
 * is rejected with, and success answers null.
 */
#include "opener/opener_service.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "opener/link_click_script.hpp"
#include "opener/opener_error.hpp"
#include "opener/path_scope.hpp"
#include "opener/reveal.hpp"
#include "opener/url_scope.hpp"
#include "web/ascii.hpp"
#include "web/json_record.hpp"

namespace qm::opener {

using bridge::Command;
using bridge::CommandContext;
using bridge::CommandResult;

namespace {

struct OpenerState {
  explicit OpenerState(OpenerDeps d) : deps(std::move(d)) {}
  OpenerDeps deps;
  std::atomic<bool> require_literal_leading_dot{false};  // written by setup, before any call

  std::expected<void, std::string> set_up() {
    // An absent section succeeds and keeps the default of false; the same happens when the key is
    // missing.
    if (deps.settings.is_null()) return {};
    std::optional<bool> leading_dot;
    auto read = web::JsonRecord<nlohmann::json>("Config")
                    .field("requireLiteralLeadingDot", leading_dot)
                    .read(deps.settings);
    if (!read) return std::unexpected(read.error());
    require_literal_leading_dot = leading_dot.value_or(false);
    return {};
  }

  // The command's own entries, then the service-wide ones.
  std::expected<Scope, std::string> scope(const CommandContext& c) const {
    // Without a policy the scope is empty. resolved_path_allowed then finds no allow entry, so
    // every path is refused.
    if (!c.policy()) return Scope{};
    const access::ScopeLists lists = c.policy()->scope_for(kOpenerServiceName, c.grants());
    return read_scope(lists.allow, lists.deny, deps.variables);
  }

  // Turns an opener outcome into a command result: null on success, otherwise the IoError's
  // display text.
  static CommandResult answer(const std::expected<void, platform::IoError>& opened) {
    if (!opened) return std::unexpected(opened.error().display());
    return nullptr;
  }
};

// The view borrows from text and is valid only while that optional lives.
std::optional<std::string_view> view(const std::optional<std::string>& text) {
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

CommandResult open_url(const OpenerState& state, CommandContext& c) {
  auto url = c.args().get<std::string>("url");
  if (!url) return std::unexpected(url.error());
  // The outer result fails on a badly typed argument, and the inner optional is empty when "with"
  // is absent.
  auto with = c.args().get_optional<std::string>("with");
  if (!with) return std::unexpected(with.error());
  auto scope = state.scope(c);
  if (!scope) return std::unexpected(scope.error());
  // The same program value is used for the check and for the open, so a request is judged exactly
  // as it will be carried out.
  if (!url_allowed(*scope, *url, view(*with))) {
    return std::unexpected(forbidden_url(*url, view(*with)));
  }
  auto opened = state.deps.opener.open_address(*url, view(*with));
  // The link-click script does not wait for the answer: the window says what went wrong.
  if (!opened && !*with && state.deps.tell_user) {
    const auto colon = url->find(':');
    if (colon != std::string::npos) {
      state.deps.tell_user(c.caller().window_label,
                           platform::refused_open_notice(
                               web::ascii_lowercase(url->substr(0, colon)), opened.error()));
    }
  }
  return state.answer(opened);
}

CommandResult open_path(const OpenerState& state, CommandContext& c) {
  auto path = c.args().get<std::string>("path");
  if (!path) return std::unexpected(path.error());
  auto with = c.args().get_optional<std::string>("with");
  if (!with) return std::unexpected(with.error());
  auto scope = state.scope(c);
  if (!scope) return std::unexpected(scope.error());
  // Read on each call, so the value set by setup is seen.
  const PathScopeSettings settings{state.require_literal_leading_dot.load()};
  if (!path_allowed(*scope, *path, view(*with), settings)) {
    return std::unexpected(forbidden_path(*path, view(*with)));
  }
  // The path as given, not its resolved form.
  return state.answer(state.deps.opener.open_target(*path, view(*with)));
}

CommandResult reveal_item_in_dir(const OpenerState& state, CommandContext& c) {
  auto paths = c.args().get<std::vector<std::string>>("paths");
  if (!paths) return std::unexpected(paths.error());
  // reveal_items does its own path checks, and its error text becomes the rejection.
  if (auto shown = reveal_items(*paths, state.deps.revealer); !shown) {
    return std::unexpected(shown.error());
  }
  return nullptr;
}

}  // namespace

shell::ServiceRegistration opener_service(OpenerDeps deps) {
  // Shared ownership keeps the state alive in the closures after this function returns.
  auto state = std::make_shared<OpenerState>(std::move(deps));
  shell::ServiceRegistration s;
  s.name = std::string(kOpenerServiceName);
  s.init_script = shell::InitScript{std::string(link_click_script()), true};
  s.setup = [state] { return state->set_up(); };
  // Captures s by reference, so it may only be called before s is returned.
  const auto command = [&](const char* name,
                           CommandResult (*run)(const OpenerState&, CommandContext&)) {
    s.commands.push_back(
        {name, Command::Runs::Worker, [state, run](CommandContext& c) { return run(*state, c); }});
  };
  command("open_url", open_url);
  command("open_path", open_path);
  command("reveal_item_in_dir", reveal_item_in_dir);
  return s;
}

}  // namespace qm::opener
