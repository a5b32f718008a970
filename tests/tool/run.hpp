#pragma once
// Runs a program to its end and keeps what it printed on each stream.
#include <glib.h>

#include <string>
#include <vector>

namespace qm::tool::testing {

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;
};

inline Outcome run(std::vector<std::string> argv) {
  std::vector<char*> pointers;
  for (auto& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint wait_status = 0;
  Outcome outcome;
  // Standard input from /dev/null: minisign must not wait for a password.
  if (g_spawn_sync(nullptr, pointers.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                   &err, &wait_status, nullptr)) {
    outcome.out = out;
    outcome.err = err;
    if (WIFEXITED(wait_status)) outcome.status = WEXITSTATUS(wait_status);
  }
  g_free(out);
  g_free(err);
  return outcome;
}

inline Outcome run_tool(std::vector<std::string> args) {
  args.insert(args.begin(), QM_TOOL_PATH);
  return run(std::move(args));
}

}  // namespace qm::tool::testing
