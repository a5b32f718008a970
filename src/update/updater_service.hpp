#pragma once
// The `updater` service: its settings are checked by the setup hook when the application is
// built (a bad section stops start-up); its commands run on the worker pool.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "net/proxy.hpp"
#include "shell/service.hpp"
#include "update/identity.hpp"
#include "update/install_host.hpp"

namespace qm::update {

inline constexpr std::string_view kUpdaterServiceName = "updater";

struct UpdaterEnvironment {
  nlohmann::json settings;      // the configuration's `updater` section
  std::string current_version;  // the package version
  std::string product_name;
  Identity identity = build_identity();
  std::string extra_ca_file;              // test build: QUILLMERE_TEST_CA
  bool allow_insecure_endpoints = false;  // test build whose workbench is plain http
  net::EnvLookup env = net::process_environment();
  // Where downloads are written: <user cache folder>/<bundle identifier>.
  std::filesystem::path download_folder;
  // Stages and launches installers and ends the application; without one, `install` and
  // `download_and_install` fail before doing anything.
  std::shared_ptr<InstallHost> install_host;
};

// The environment of the compiled configuration (taken from config::shipped_config(), the same
// data the application context is built from).
UpdaterEnvironment shipped_updater_environment();

shell::ServiceRegistration updater_service(UpdaterEnvironment environment);

}  // namespace qm::update
