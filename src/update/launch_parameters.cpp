/*
 * Builds Windows installer command lines: mode switches for a setup executable or for msiexec, the
 * shell's start-up arguments escaped for the format that will read them, and a joiner that only
 * adds spaces.
 */
#include "update/launch_parameters.hpp"

#include <algorithm>

namespace qm::update {

namespace {

std::vector<std::string> setup_mode_switches(InstallMode mode) {
  switch (mode) {
    case InstallMode::basic_ui:
      return {};
    case InstallMode::quiet:
      return {"/S", "/R"};
    case InstallMode::passive:
      break;
  }
  // Passive, and any value outside the enumeration, gets /P /R.
  return {"/P", "/R"};
}

std::string_view msi_mode_option(InstallMode mode) {
  switch (mode) {
    case InstallMode::basic_ui:
      return "/qb+";
    case InstallMode::quiet:
      return "/quiet";
    case InstallMode::passive:
      break;
  }
  return "/passive";
}

}  // namespace

std::string escape_setup_argument(std::string_view argument) {
  // Empty text is quoted so that it still appears as an argument after joining.
  const bool quoted = argument.empty() || argument.find_first_of(" \t/") != std::string_view::npos;
  std::string out;
  if (quoted) out += '"';
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
    } else {
      // The backslashes already copied stay and backslashes+1 more are added, so n backslashes
      // before a quote become 2n+1 and the quote stays literal: a"b becomes a\"b.
      if (c == '"') out.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    out += c;
  }
  if (quoted) {
    out.append(backslashes, '\\');
    out += '"';
  }
  return out;
}

std::string escape_msi_property(std::string_view argument) {
  // An empty argument becomes a pair of doubled quotes rather than vanishing from the joined list.
  if (argument.empty()) return R"("""")";
  if (argument.find_first_of(" \"") == std::string_view::npos) return std::string(argument);
  std::string doubled;
  for (char c : argument) {
    if (c == '"')
      doubled += R"("""")";
    else
      doubled += c;
  }
  const std::size_t equals = doubled.find('=');
  // An option such as -k=a b keeps its name bare and wraps only the value, giving -k=""a b"";
  // other text is wrapped whole, so a b becomes ""a b"".
  if (doubled.starts_with('-') && equals != std::string::npos)
    return doubled.substr(0, equals) + R"(="")" + doubled.substr(equals + 1) + R"("")";
  return R"("")" + doubled + R"("")";
}

std::vector<std::string> setup_parameters(InstallMode mode,
                                          std::span<const std::string> startup_arguments,
                                          std::span<const std::string> installer_args) {
  std::vector<std::string> parameters = setup_mode_switches(mode);
  parameters.emplace_back("/UPDATE");
  parameters.emplace_back("/ARGS");
  for (const std::string& argument : startup_arguments)
    parameters.push_back(escape_setup_argument(argument));
  parameters.insert(parameters.end(), installer_args.begin(), installer_args.end());
  return parameters;
}

std::vector<std::string> msi_parameters(std::string_view package, InstallMode mode,
                                        std::span<const std::string> startup_arguments,
                                        std::span<const std::string> installer_args) {
  // The package path is quoted but not escaped.
  std::vector<std::string> parameters{"/i", "\"" + std::string(package) + "\"",
                                      std::string(msi_mode_option(mode)), "/promptrestart"};
  parameters.insert(parameters.end(), installer_args.begin(), installer_args.end());
  parameters.emplace_back("AUTOLAUNCHAPP=True");
  std::vector<std::string> escaped;
  for (const std::string& argument : startup_arguments)
    escaped.push_back(escape_msi_property(argument));
  parameters.push_back("LAUNCHAPPARGS=\"" + join_parameters(escaped) + "\"");
  return parameters;
}

std::string msiexec_program(std::optional<std::string_view> system_root) {
  if (!system_root) return "msiexec.exe";
  return std::string(*system_root) + "\\System32\\msiexec.exe";
}

std::string join_parameters(std::span<const std::string> parameters) {
  std::string joined;
  for (const std::string& parameter : parameters) {
    // The address test puts no space before the first element; an empty span gives empty text.
    if (&parameter != parameters.data()) joined += ' ';
    joined += parameter;
  }
  return joined;
}

}  // namespace qm::update
