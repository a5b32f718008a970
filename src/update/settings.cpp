/*
 * Reads the updater section into UpdateSettings through JsonRecord readers. Each setting is read
 * under its camelCase key with a kebab-case alias, and or_default keeps the struct's default when
 * neither key is present. Endpoints are parsed one URL at a time through read_url_value. Only
 * after the whole record has been read is the https rule applied to them.
 */
#include "update/settings.hpp"

#include "update/url_value.hpp"
#include "web/json_record.hpp"

namespace qm::update {

using Json = nlohmann::json;

web::JsonReadResult read_json_value(const Json& v, InstallMode& out) {
  // Maps the three accepted strings onto the enum values.
  return web::read_json_variant(v, out,
                                {{"basicUi", InstallMode::basic_ui},
                                 {"quiet", InstallMode::quiet},
                                 {"passive", InstallMode::passive}});
}

web::JsonReadResult read_json_value(const Json& v, WindowsInstallSettings& out) {
  // Both keys take or_default, so a windows object that omits them keeps the passive mode and an
  // empty argument list.
  return web::JsonRecord<Json>("WindowsConfig")
      .field_with("installMode", [&](const Json& m) { return web::read_json(m, out.install_mode); })
      .alias("install-mode")
      .or_default()
      .field_with("installerArgs",
                  [&](const Json& a) { return web::read_json(a, out.installer_args); })
      .alias("installer-args")
      .or_default()
      .read(v);
}

std::expected<UpdateSettings, std::string> read_update_settings(const Json& section,
                                                                bool allow_insecure_endpoints) {
  UpdateSettings s;
  // Appends into s as it goes. A value that is not an array fails with "a sequence", and the first
  // item that is not a valid URL stops the read with that item's error.
  auto read_endpoints = [&](const Json& list) -> web::JsonReadResult {
    if (!list.is_array()) return std::unexpected(web::json_invalid_type(list, "a sequence"));
    for (const Json& item : list) {
      web::Url url;
      if (auto r = read_url_value(item, url); !r) return r;
      s.endpoints.push_back(std::move(url));
    }
    return {};
  };
  auto read =
      web::JsonRecord<Json>("Config")
          .field_with("endpoints", read_endpoints)
          .or_default()
          .field("pubkey", s.pubkey)
          .field("windows", s.windows)
          .field("dangerousInsecureTransportProtocol", s.dangerous_insecure_transport_protocol)
          .alias("dangerous-insecure-transport-protocol")
          .or_default()
          .field("dangerousAcceptInvalidCerts", s.dangerous_accept_invalid_certs)
          .alias("dangerous-accept-invalid-certs")
          .or_default()
          .field("dangerousAcceptInvalidHostnames", s.dangerous_accept_invalid_hostnames)
          .alias("dangerous-accept-invalid-hostnames")
          .or_default()
          .read(section);
  if (!read) return std::unexpected(read.error());
  if (!s.dangerous_insecure_transport_protocol && !allow_insecure_endpoints) {
    for (const auto& url : s.endpoints)
      if (url.scheme() != "https") return std::unexpected(std::string(kInsecureEndpoint));
  }
  return s;
}

}  // namespace qm::update
