/*
 * Registers the updater service: four worker commands that share one UpdaterState. set_up, run as
 * the setup hook, parses the settings and the current version into a CheckEnvironment under the
 * mutex. Each command works on a copy of that environment, so a command run before set-up fails
 * with "the updater is not set up". check stores a PendingUpdate in the page's resource table and
 * returns its rid. download and download_and_install look that rid up, copy the entry, then fetch
 * and verify the installer. download keeps the file as a new resource, while download_and_install
 * hands it straight to installation; both install paths need the environment's install host.
 */
#include "update/updater_service.hpp"

#include <memory>
#include <mutex>
#include <optional>

#include "config/shell_config.hpp"
#include "config/workbench.hpp"
#include "platform/cache_folder.hpp"
#include "update/check_options.hpp"
#include "update/checker.hpp"
#include "update/download.hpp"
#include "update/download_events.hpp"
#include "update/install_command.hpp"
#include "update/pending_update.hpp"

namespace qm::update {

namespace {

constexpr std::string_view kNoInstallHost = "installing updates is not supported here";

// Filled by the setup hook on the window thread, read by checks on the workers.
class UpdaterState {
 public:
  // The environment is const from here on; only check_ changes, and only in set_up.
  explicit UpdaterState(UpdaterEnvironment environment) : environment_(std::move(environment)) {}

  // Both parses run before the lock is taken, so a failed set_up leaves any earlier check_
  // untouched.
  std::expected<void, std::string> set_up() {
    auto settings =
        read_update_settings(environment_.settings, environment_.allow_insecure_endpoints);
    if (!settings) return std::unexpected(settings.error());
    auto current = web::parse_semantic_version(environment_.current_version);
    if (!current) return std::unexpected(current.error());
    std::lock_guard lock(mutex_);
    check_ = CheckEnvironment{
        .settings = std::move(*settings),
        .current = std::move(*current),
        .identity = environment_.identity,
        .extra_ca_file = environment_.extra_ca_file,
        .env = environment_.env,
    };
    return {};
  }

  std::optional<CheckEnvironment> check_environment() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so a command can set its own stop without touching the shared state.
    return check_;
  }
  const std::string& product_name() const { return environment_.product_name; }
  const std::filesystem::path& download_folder() const { return environment_.download_folder; }
  std::expected<InstallHost*, std::string> install_host() const {
    // The host stays owned by environment_. Callers get a raw pointer that lives as long as this
    // state.
    if (!environment_.install_host) return std::unexpected(std::string(kNoInstallHost));
    return environment_.install_host.get();
  }

 private:
  const UpdaterEnvironment environment_;
  mutable std::mutex mutex_;
  std::optional<CheckEnvironment> check_;
};

bridge::CommandResult run_check(const UpdaterState& state, bridge::CommandContext& context) {
  auto request = read_check_options(context.args());
  if (!request) return std::unexpected(request.error());
  auto environment = state.check_environment();
  if (!environment) return std::unexpected(std::string("the updater is not set up"));
  // The stop of the calling page is set on this call's own copy only.
  environment->stop = context.page_stop();

  auto found = check_for_update(*environment, *request);
  if (!found) return std::unexpected(found.error());
  // No update gives a null result, and nothing is stored in the resource table.
  if (!*found) return nullptr;
  // The date is written before anything is stored, so a failed call leaves nothing behind.
  auto date = release_date_text(**found);
  if (!date) return std::unexpected(date.error());

  const FoundRelease& release = **found;
  auto pending = std::make_shared<PendingUpdate>();
  // The entry copies the settings and headers in force at check time, so a later download uses
  // them even after the request is gone. Its timeout is left unset.
  pending->settings = environment->settings;
  pending->current_version = environment->current.to_string();
  pending->version = release.manifest.version.to_string();
  pending->date = release.manifest.pub_date;
  pending->body = release.manifest.notes;
  pending->download_url = release.download.url;
  pending->signature = release.download.signature;
  pending->raw_json = release.manifest.raw;
  pending->headers = request->headers;
  pending->proxy = request->proxy;
  pending->product_name = state.product_name();
  // The rid comes from the calling page's own table and is the one the result record reports.
  const std::uint32_t rid = context.resources().add(std::move(pending));
  return result_record(rid, environment->current, release, *date);
}

// Fetches and verifies the installer of the page's PendingUpdate, working on a copy of it.
std::expected<platform::UnnamedFile, std::string> fetch_verified(
    const UpdaterState& state, bridge::CommandContext& context,
    std::shared_ptr<PendingUpdate>* update) {
  auto request = read_download_request(context);
  if (!request) return std::unexpected(request.error());
  auto stored = find_pending_update(context.resources(), request->rid);
  if (!stored) return std::unexpected(stored.error());
  auto environment = state.check_environment();
  if (!environment) return std::unexpected(std::string("the updater is not set up"));
  *update = std::make_shared<PendingUpdate>(**stored);
  return download_installer(**update, *request,
                            DownloadEnvironment{.extra_ca_file = environment->extra_ca_file,
                                                .env = environment->env,
                                                .stop = context.page_stop(),
                                                .folder = state.download_folder()},
                            channel_progress(request->events));
}

bridge::CommandResult run_download(const UpdaterState& state, bridge::CommandContext& context) {
  std::shared_ptr<PendingUpdate> update;
  auto file = fetch_verified(state, context, &update);
  if (!file) return std::unexpected(file.error());
  // The verified file is moved into a DownloadedInstaller resource, and its rid is the command's
  // result.
  return context.resources().add(std::make_shared<DownloadedInstaller>(std::move(*file)));
}

bridge::CommandResult run_install_command(const UpdaterState& state,
                                          bridge::CommandContext& context) {
  auto host = state.install_host();
  if (!host) return std::unexpected(host.error());
  return run_install(context, **host);
}

// Verification comes first: nothing is staged from bytes that failed it.
bridge::CommandResult run_download_and_install(const UpdaterState& state,
                                               bridge::CommandContext& context) {
  // The host is checked before anything is fetched, so a platform that cannot install never
  // downloads.
  auto host = state.install_host();
  if (!host) return std::unexpected(host.error());
  std::shared_ptr<PendingUpdate> update;
  auto file = fetch_verified(state, context, &update);
  if (!file) return std::unexpected(file.error());
  if (auto installed = install_downloaded_update(*update, *file, **host); !installed)
    return std::unexpected(installed.error());
  // Success returns null, as with a check that found nothing.
  return nullptr;
}

}  // namespace

UpdaterEnvironment shipped_updater_environment() {
  const config::ShellConfig shipped = config::shipped_config();
  UpdaterEnvironment environment;
  // Without an entry for the service, settings keep their default-constructed JSON value.
  if (auto it = shipped.plugins.find(std::string(kUpdaterServiceName)); it != shipped.plugins.end())
    environment.settings = it->second;
  // A missing version or product name becomes an empty string; set_up parses the version later.
  environment.current_version = shipped.version.value_or("");
  environment.product_name = shipped.product_name.value_or("");
  environment.extra_ca_file = config::test_ca_file();
  environment.allow_insecure_endpoints = config::insecure_test_transport();
  // Downloads go into a folder named after the shipped identifier inside the user's cache folder.
  environment.download_folder = platform::user_cache_folder() / shipped.identifier;
  return environment;
}

shell::ServiceRegistration updater_service(UpdaterEnvironment environment) {
  // Each command lambda captures the shared_ptr, so the state lives as long as any registered
  // callable.
  auto state = std::make_shared<UpdaterState>(std::move(environment));
  shell::ServiceRegistration s;
  s.name = std::string(kUpdaterServiceName);
  s.setup = [state] { return state->set_up(); };
  // All four commands are registered as LongWorker.
  s.commands.push_back({"check", bridge::Command::Runs::LongWorker,
                        [state](bridge::CommandContext& c) { return run_check(*state, c); }});
  s.commands.push_back({"download", bridge::Command::Runs::LongWorker,
                        [state](bridge::CommandContext& c) { return run_download(*state, c); }});
  s.commands.push_back(
      {"download_and_install", bridge::Command::Runs::LongWorker,
       [state](bridge::CommandContext& c) { return run_download_and_install(*state, c); }});
  s.commands.push_back(
      {"install", bridge::Command::Runs::LongWorker,
       [state](bridge::CommandContext& c) { return run_install_command(*state, c); }});
  return s;
}

}  // namespace qm::update
