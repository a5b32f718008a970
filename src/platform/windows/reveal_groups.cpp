#include "platform/windows/reveal_groups.hpp"

#include <algorithm>

namespace qm::platform::windows {

namespace {

constexpr std::u16string_view kVerbatim = u"\\\\?\\";
constexpr std::u16string_view kDevice = u"\\\\.\\";

bool is_separator(char16_t c, bool verbatim) {
  return c == u'\\' || (!verbatim && c == u'/');
}

bool is_drive_letter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

enum class RootKind { none, drive, unc_share, other };

// Where a path's prefix and root end, and what kind of root it has.
struct Head {
  std::size_t end = 0;  // first character after the prefix and its root separator
  RootKind kind = RootKind::none;
  bool verbatim = false;
  std::size_t server_end = 0;  // UNC: end of "\\server"
};

// The end of the next component starting at i (a run of non-separators).
std::size_t component_end(std::u16string_view p, std::size_t i, bool verbatim) {
  while (i < p.size() && !is_separator(p[i], verbatim)) ++i;
  return i;
}

std::size_t skip_separators(std::u16string_view p, std::size_t i, bool verbatim) {
  while (i < p.size() && is_separator(p[i], verbatim)) ++i;
  return i;
}

Head read_head(std::u16string_view p) {
  Head h;
  if (p.starts_with(kVerbatim) || p.starts_with(kDevice)) {
    // \\?\C:\, \\?\UNC\server\share\, \\?\anything\, \\.\device\: roots without a parent.
    h.verbatim = p.starts_with(kVerbatim);
    std::size_t i = kVerbatim.size();
    const std::size_t first = component_end(p, i, h.verbatim);
    if (h.verbatim && p.substr(i, first - i) == u"UNC") {
      const std::size_t server = component_end(p, first + 1, true);
      i = component_end(p, server + 1, true);
    } else {
      i = first;
    }
    h.end = i < p.size() ? i + 1 : i;
    h.kind = RootKind::other;
    return h;
  }
  if (p.size() >= 2 && is_separator(p[0], false) && is_separator(p[1], false)) {
    const std::size_t server = component_end(p, 2, false);
    const std::size_t share = component_end(p, server + 1, false);
    h.server_end = server;
    h.end = share < p.size() ? share + 1 : share;
    h.kind = RootKind::unc_share;
    return h;
  }
  if (p.size() >= 2 && is_drive_letter(p[0]) && p[1] == u':') {
    const bool rooted = p.size() >= 3 && is_separator(p[2], false);
    h.end = rooted ? 3 : 2;
    h.kind = rooted ? RootKind::drive : RootKind::other;
    return h;
  }
  if (!p.empty() && is_separator(p[0], false)) {
    h.end = 1;
    h.kind = RootKind::other;
  }
  return h;
}

// The path as compared for grouping: its head as written, then its components joined by "\".
std::u16string comparison_key(std::u16string_view p) {
  const Head h = read_head(p);
  std::u16string key(p.substr(0, h.end));
  if (!h.verbatim) std::ranges::replace(key, u'/', u'\\');
  std::size_t i = h.end;
  while ((i = skip_separators(p, i, h.verbatim)) < p.size()) {
    const std::size_t end = component_end(p, i, h.verbatim);
    const std::u16string_view part = p.substr(i, end - i);
    if (part != u".") {
      if (key.size() > h.end) key.push_back(u'\\');
      key += part;
    }
    i = end;
  }
  return key;
}

}  // namespace

std::optional<std::u16string> reveal_parent(std::u16string_view p) {
  const Head h = read_head(p);
  // The start of the last component after the head, if there is one.
  std::size_t last = std::u16string_view::npos;
  std::size_t i = h.end;
  while ((i = skip_separators(p, i, h.verbatim)) < p.size()) {
    last = i;
    i = component_end(p, i, h.verbatim);
  }
  if (last != std::u16string_view::npos) {
    std::size_t cut = last;
    while (cut > h.end && is_separator(p[cut - 1], h.verbatim)) --cut;
    return std::u16string(p.substr(0, cut));
  }
  switch (h.kind) {
    case RootKind::drive:
      return std::u16string();
    case RootKind::unc_share:
      return std::u16string(p.substr(0, h.server_end));
    case RootKind::none:  // an empty or relative path names no component here
    case RootKind::other:
      return std::nullopt;
  }
  return std::nullopt;
}

std::expected<std::vector<RevealGroup>, std::u16string> group_by_parent(
    std::span<const std::u16string> paths) {
  std::vector<RevealGroup> groups;
  std::vector<std::u16string> keys;
  for (const std::u16string& path : paths) {
    auto parent = reveal_parent(path);
    if (!parent) return std::unexpected(path);
    const std::u16string key = comparison_key(*parent);
    std::size_t g = 0;
    while (g < keys.size() && keys[g] != key) ++g;
    if (g == keys.size()) {
      keys.push_back(key);
      groups.push_back({std::move(*parent), {}});
    }
    groups[g].items.push_back(path);
  }
  return groups;
}

}  // namespace qm::platform::windows
