// quillmere-tool manifest make: writes a static release manifest for the update endpoint from a
// version, notes, an optional date and one or more platform entries whose signature is read
// from a minisign signature file. Each signature must verify, with the shell's update key or
// the one given, over the installer it is named after, and a Windows entry must be an installer
// the Windows shell runs (a setup program or a ZIP under -nsis; those or an MSI package under the
// bare key), so no manifest offers an installer the shell would refuse.
#include <cstdint>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/update_key.hpp"
#include "signature/minisign_files.hpp"
#include "signature/verify.hpp"
#include "tool/command.hpp"
#include "tool/file_signature.hpp"
#include "tool/key_files.hpp"
#include "update/identity.hpp"
#include "update/installer_format.hpp"
#include "web/base64.hpp"
#include "web/rfc3339.hpp"
#include "web/semver.hpp"
#include "web/url.hpp"
#include "web/url_failure.hpp"

namespace qm::tool {

extern const Command manifest_make_command;

namespace {

constexpr std::string_view kSignatureSuffix = ".minisig";

struct Platform {
  std::string key;
  std::string url;
  std::string signature_file;
};

// <key>=<url>,<signature file>; the url may hold '=' and ','.
std::optional<Platform> read_platform(std::string_view text) {
  const auto equals = text.find('=');
  const auto comma = text.rfind(',');
  if (equals == std::string_view::npos || comma == std::string_view::npos || comma < equals ||
      equals == 0)
    return std::nullopt;
  return Platform{std::string(text.substr(0, equals)),
                  std::string(text.substr(equals + 1, comma - equals - 1)),
                  std::string(text.substr(comma + 1))};
}

// The keys a build of the shell looks up in a static manifest.
std::vector<std::string> known_platform_keys() {
  std::vector<std::string> keys;
  for (const auto& identity : {update::linux_identity(), update::windows_identity()})
    for (auto& key : update::candidate_keys(identity)) keys.push_back(std::move(key));
  return keys;
}

struct Key {
  std::string text;  // base64 of the key file, as the shell's configuration holds it
  signature::PublicKey key;
};

std::expected<Key, std::string> read_key(std::optional<std::string_view> path) {
  if (!path) {
    const std::string text(config::kUpdatePublicKey);
    auto file = web::decode_base64(text);
    auto key = file ? signature::parse_public_key(std::string(file->begin(), file->end()))
                    : std::unexpected(file.error());
    if (!key) return std::unexpected("the shell's update key: " + key.error());
    return Key{text, *key};
  }
  const std::string name(*path);
  auto file = read_file(name);
  if (!file) return std::unexpected(file.error());
  auto key = signature::parse_public_key(*file);
  if (!key) return std::unexpected(name + ": not a minisign public key: " + key.error());
  return Key{web::encode_base64(*file), *key};
}

struct Refusal {
  int status;  // exit_usage when a file cannot be read, as for every file the tool reads
  std::string text;
};

// The signature file's contents once it reads as the shell reads it and verifies over its
// installer; else the error naming the file at fault.
std::expected<std::string, Refusal> checked_signature(const std::string& path, const Key& key) {
  const auto refused = [](std::string text) {
    return std::unexpected(Refusal{exit_failure, std::move(text)});
  };
  auto text = read_file(path);
  if (!text) return std::unexpected(Refusal{exit_usage, text.error()});
  // Read on its own first: a wrong file (an installer, say) gets a short reason.
  if (auto sig = signature::parse_signature(*text); !sig)
    return refused(path + ": not a minisign signature: " + sig.error());
  auto check = signature::read_installer_check(web::encode_base64(*text), key.text);
  if (!check) return refused(path + ": " + check.error());
  if (check->sig.key_id != key.key.key_id)
    return refused(key_id_mismatch(path, check->sig, key.key));
  if (!path.ends_with(kSignatureSuffix) || path.size() == kSignatureSuffix.size())
    return refused(path + ": expected the name of the installer it signs and " +
                   std::string(kSignatureSuffix));
  const std::string installer = path.substr(0, path.size() - kSignatureSuffix.size());
  auto verified = check_file_signature(installer, check->sig, key.key);
  if (!verified && verified.error().unreadable)
    return std::unexpected(Refusal{exit_usage, verified.error().text});
  if (!verified)
    return refused(path + " does not verify over " + installer + ": " + verified.error().text);
  return std::move(*text);
}

std::string_view format_name(update::InstallerFormat format) {
  switch (format) {
    case update::InstallerFormat::zip:
      return "a ZIP archive";
    case update::InstallerFormat::nsis:
      return "a setup program";
    case update::InstallerFormat::msi:
      return "an MSI package";
    case update::InstallerFormat::deb:
      break;
  }
  return "a Debian package";
}

// A Windows entry's installer as the Windows shell tells its kind from the first bytes: one it
// runs, and of the kind the key's suffix names. Other keys are not looked at.
std::expected<void, std::string> check_windows_installer(const std::string& key,
                                                         const std::string& installer) {
  const std::string windows = "windows-";
  if (!key.starts_with(windows)) return {};
  std::ifstream in(installer, std::ios::binary);
  std::vector<std::uint8_t> head(update::kInstallerHeadSize);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  const auto format = update::recognise_installer(head);
  if (!format || *format == update::InstallerFormat::deb)
    return std::unexpected(
        installer + ": not an installer the Windows shell runs (" +
        (format ? std::string(format_name(*format)) : std::string(update::kInvalidBinaryFormat)) +
        ")");
  if (key.ends_with("-nsis") && *format == update::InstallerFormat::msi)
    return std::unexpected(installer + " is " + std::string(format_name(*format)) + ", not what " +
                           key + " offers");
  return {};
}

int run(const Arguments& args, std::ostream& out, std::ostream& err) {
  const Command& command = manifest_make_command;
  const std::string version(*args.value("--version"));
  const auto date = args.value("--date");
  const auto known = known_platform_keys();
  std::vector<Platform> platforms;
  for (std::string_view value : args.values("--platform")) {
    auto platform = read_platform(value);
    if (!platform)
      return usage_error(command, err, "--platform expects <key>=<url>,<installer>.minisig");
    if (std::ranges::find(known, platform->key) == known.end()) {
      std::string list;
      for (const auto& key : known) list += (list.empty() ? "" : ", ") + key;
      return usage_error(
          command, err,
          "unknown platform key \"" + platform->key + "\"; the known keys are " + list);
    }
    if (auto url = web::parse_url(platform->url); !url)
      return usage_error(
          command, err,
          "--platform " + platform->key + ": " + std::string(web::failure_text(url.error())));
    platforms.push_back(std::move(*platform));
  }

  // Refuse what the update check would refuse, so a bad manifest never reaches a server.
  std::string_view bare = version;
  while (bare.starts_with('v')) bare.remove_prefix(1);
  if (auto parsed = web::parse_semantic_version(bare); !parsed)
    return usage_error(command, err, "--version: " + parsed.error());
  if (date) {
    if (auto parsed = web::parse_rfc3339(*date); !parsed)
      return usage_error(command, err, "--date: " + parsed.error());
  }
  auto key = read_key(args.value("--public-key"));
  if (!key) return fail(command, err, key.error(), exit_usage);

  nlohmann::ordered_json manifest;
  manifest["version"] = version;
  manifest["notes"] = *args.value("--notes");
  if (date) manifest["pub_date"] = *date;
  manifest["platforms"] = nlohmann::ordered_json::object();
  for (const Platform& p : platforms) {
    auto signature = checked_signature(p.signature_file, *key);
    if (!signature) return fail(command, err, signature.error().text, signature.error().status);
    const std::string installer =
        p.signature_file.substr(0, p.signature_file.size() - kSignatureSuffix.size());
    if (auto kind = check_windows_installer(p.key, installer); !kind)
      return fail(command, err, kind.error(), exit_failure);
    manifest["platforms"][p.key] = {{"url", p.url}, {"signature", web::encode_base64(*signature)}};
  }
  out << manifest.dump(2) << '\n';
  return exit_ok;
}

constexpr OptionRule options[] = {
    {"--version", "<v>", true}, {"--notes", "<text>", true},
    {"--date", "<rfc3339>"},    {"--platform", "<key>=<url>,<installer>.minisig", true, true},
    {"--public-key", "<file>"},
};

}  // namespace

const Command manifest_make_command{
    "manifest make",
    {},
    options,
    "Write a release manifest; each signature must verify with the shell's update key (or "
    "--public-key) over the installer it is named after.",
    run};

}  // namespace qm::tool
