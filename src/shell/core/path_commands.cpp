/*
 * Builds the `path` command family. Each command reads its arguments from the bridge call, runs a
 * lexical operation from path_ops in the directory environment's path style, and answers with the
 * result or with the argument or operation error. Every command runs on the main thread. `resolve`
 * and `resolve_directory` keep the shared environment to read its working folder and base
 * directories, while the others keep only its style. `resolve_directory` first asks
 * resolve_base_directory for the folder, then applies an optional path to it.
 */
#include "shell/core/path_commands.hpp"

#include "shell/core/path_ops.hpp"

namespace qm::shell::core {

namespace {

using bridge::Command;
using bridge::CommandContext;
using bridge::CommandResult;

// Turns a path_ops answer that may fail into a CommandResult, passing the error text on as the
// command's error.
CommandResult answer(std::expected<std::string, std::string> r) {
  if (!r) return std::unexpected(r.error());
  return std::move(*r);
}

// A command of one `path` argument.
Command on_path(std::string name,
                std::function<std::expected<nlohmann::json, std::string>(const std::string&)> f) {
  // The wrapper reads the required `path` string; a missing or mistyped argument ends the call
  // with the reader's error before `f` runs.
  return {std::move(name), Command::Runs::MainThread,
          [f = std::move(f)](CommandContext& c) -> CommandResult {
            auto path = c.args().get<std::string>("path");
            if (!path) return std::unexpected(path.error());
            return f(*path);
          }};
}

}  // namespace

std::vector<bridge::Command> path_commands(std::shared_ptr<const DirectoryEnvironment> env,
                                           AppNames app) {
  // Paths are written and read by the rules of the platform whose folders these are.
  const PathStyle style = env->style;
  // dirname and extname can fail (a root such as "/" has no parent, "a/.bashrc" has no extension);
  // is_absolute and normalize always answer.
  std::vector<Command> commands = {
      on_path("dirname", [style](const std::string& p) { return answer(path_dirname(p, style)); }),
      on_path("extname", [style](const std::string& p) { return answer(path_extname(p, style)); }),
      on_path(
          "is_absolute",
          [style](const std::string& p) -> CommandResult { return is_absolute_path(p, style); }),
      on_path("normalize",
              [style](const std::string& p) -> CommandResult { return normalize_path(p, style); }),
  };
  commands.push_back(
      {"basename", Command::Runs::MainThread, [style](CommandContext& c) -> CommandResult {
         auto path = c.args().get<std::string>("path");
         if (!path) return std::unexpected(path.error());
         // `ext` may be absent, and its value is passed on either way; with none, basename strips
         // no suffix.
         auto ext = c.args().get_optional<std::string>("ext");
         if (!ext) return std::unexpected(ext.error());
         return answer(path_basename(*path, *ext, style));
       }});
  commands.push_back(
      {"join", Command::Runs::MainThread, [style](CommandContext& c) -> CommandResult {
         auto paths = c.args().get<std::vector<std::string>>("paths");
         if (!paths) return std::unexpected(paths.error());
         // The parts are joined, then normalised, so an empty list or a list of empty strings
         // answers ".".
         return join_paths(*paths, style);
       }});
  commands.push_back(
      {"resolve", Command::Runs::MainThread, [env](CommandContext& c) -> CommandResult {
         auto paths = c.args().get<std::vector<std::string>>("paths");
         if (!paths) return std::unexpected(paths.error());
         // Each call starts from the working folder that the environment recorded, and an absolute
         // part starts the path afresh.
         return resolve_paths(env->cwd, *paths, env->style);
       }});
  commands.push_back({"resolve_directory", Command::Runs::MainThread,
                      [env, app = std::move(app)](CommandContext& c) -> CommandResult {
                        auto dir = c.args().get<BaseDirectory>("directory");
                        if (!dir) return std::unexpected(dir.error());
                        auto path = c.args().get_optional<std::string>("path");
                        if (!path) return std::unexpected(path.error());
                        auto base = resolve_base_directory(*dir, *env, app);
                        if (!base) return std::unexpected(base.error());
                        // With no path, or an empty one, the base folder is answered exactly as
                        // resolve_base_directory gave it, without the normalising that
                        // resolve_paths would add.
                        if (!*path || (*path)->empty()) return std::move(*base);
                        // Otherwise the path is applied to the base by resolve rules: an absolute
                        // path replaces the base, and "a/../b" under a base gives that base
                        // followed by "b".
                        return resolve_paths(*base, std::vector<std::string>{**path}, env->style);
                      }});
  return commands;
}

}  // namespace qm::shell::core
