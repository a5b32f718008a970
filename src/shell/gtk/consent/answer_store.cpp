/*
 * Loads the remembered consent answers from a profile file when constructed, answers queries from
 * memory, and rewrites the whole file after each change. An empty path turns off both reading and
 * writing.
 */
#include "shell/gtk/consent/answer_store.hpp"

#include <glib.h>

#include <cstdio>

#include "config/constants.hpp"

namespace qm::shell::gtk {

std::string answers_file(std::string_view data_folder) {
  return std::string(data_folder) + "/permissions";
}

ConsentStore::ConsentStore(std::string file) : file_(std::move(file)) {
  if (file_.empty()) return;
  g_autofree gchar* text = nullptr;
  gsize length = 0;
  // A missing or unreadable file leaves the answers empty, with no log line.
  if (g_file_get_contents(file_.c_str(), &text, &length, nullptr)) {
    std::vector<std::string> warnings;
    answers_ = core::ConsentAnswers::parse(std::string_view(text, length), &warnings);
    for (const auto& w : warnings) {
      std::fprintf(stderr, "%s permissions file %s: %s\n", config::kLogPrefix.data(), file_.c_str(),
                   w.c_str());
    }
  }
}

std::optional<bool> ConsentStore::decided(const std::string& origin,
                                          const std::vector<core::ConsentKind>& kinds) const {
  // A block ends the loop at once, and an unknown kind makes the result nullopt. For example,
  // camera allowed and microphone unknown gives nullopt, and an empty kinds list gives true.
  bool all_allowed = true;
  for (core::ConsentKind kind : kinds) {
    const auto known = answers_.allowed(origin, kind);
    if (known == false) return false;
    all_allowed = all_allowed && known == true;
  }
  if (all_allowed) return true;
  return std::nullopt;
}

void ConsentStore::remember(const std::string& origin, core::ConsentKind kind, bool allow) {
  answers_.set(origin, kind, allow);
  save();
}

void ConsentStore::forget(const std::string& origin, core::ConsentKind kind) {
  // Nothing is written when there was no answer to forget.
  if (answers_.forget(origin, kind)) save();
}

void ConsentStore::save() const {
  if (file_.empty()) return;
  g_autofree gchar* folder = g_path_get_dirname(file_.c_str());
  g_mkdir_with_parents(folder, 0700);
  const std::string text = answers_.serialize();
  g_autoptr(GError) error = nullptr;
  // Consistent mode writes a temporary file and renames it over the old one, so the file holds
  // either the old or the new text. On failure the change lives only in memory.
  if (!g_file_set_contents_full(file_.c_str(), text.c_str(), static_cast<gssize>(text.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
    std::fprintf(stderr, "%s cannot save permission answers: %s\n", config::kLogPrefix.data(),
                 error->message);
  }
}

}  // namespace qm::shell::gtk
