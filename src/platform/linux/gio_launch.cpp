/*
 * Wraps GIO's default-application launch and its URI helpers. A failed launch becomes an IoError
 * that carries an errno where GLib's spawn code has one, and it sets no_handler when no
 * application handles the address.
 */
#include "platform/linux/gio_launch.hpp"

#include <gio/gio.h>

#include <cerrno>
#include <optional>

namespace qm::platform::linux_os {

namespace {

// GLib reports a failed spawn with its own codes; most stand for one errno.
std::optional<int> spawn_errno(const GError* error) {
  // Errors from other domains, such as GIO's own, get no OS code, so display shows the GLib
  // message alone.
  if (error->domain != G_SPAWN_ERROR) return std::nullopt;
  switch (error->code) {
    case G_SPAWN_ERROR_ACCES:
      return EACCES;
    case G_SPAWN_ERROR_PERM:
      return EPERM;
    case G_SPAWN_ERROR_TOO_BIG:
      return E2BIG;
    case G_SPAWN_ERROR_NOEXEC:
      return ENOEXEC;
    case G_SPAWN_ERROR_NAMETOOLONG:
      return ENAMETOOLONG;
    case G_SPAWN_ERROR_NOENT:
      return ENOENT;
    case G_SPAWN_ERROR_NOMEM:
      return ENOMEM;
    case G_SPAWN_ERROR_NOTDIR:
      return ENOTDIR;
    case G_SPAWN_ERROR_LOOP:
      return ELOOP;
    case G_SPAWN_ERROR_TXTBUSY:
      return ETXTBSY;
    case G_SPAWN_ERROR_IO:
      return EIO;
    case G_SPAWN_ERROR_NFILE:
      return ENFILE;
    case G_SPAWN_ERROR_MFILE:
      return EMFILE;
    case G_SPAWN_ERROR_INVAL:
      return EINVAL;
    case G_SPAWN_ERROR_ISDIR:
      return EISDIR;
    case G_SPAWN_ERROR_LIBBAD:
      return ELIBBAD;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::expected<void, IoError> launch_default_handler(const std::string& uri) {
  g_autoptr(GError) error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
  // GLib fills error whenever the launch returns false, so dereferencing it here is covered by
  // that convention.
  IoError failure{error->message, spawn_errno(error)};
  // GIO says "Operation not supported" when nothing handles the address; ask it which it was.
  g_autofree gchar* scheme = g_uri_parse_scheme(uri.c_str());
  // For a scheme other than "file", whether a default handler is registered for it decides. For
  // file URIs, or text GLib finds no scheme in, only GIO's not-supported error counts as having no
  // handler.
  if (scheme && g_strcmp0(scheme, "file") != 0) {
    g_autoptr(GAppInfo) handler = g_app_info_get_default_for_uri_scheme(scheme);
    failure.no_handler = handler == nullptr;
  } else {
    failure.no_handler = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED);
  }
  return std::unexpected(std::move(failure));
}

bool has_uri_scheme(const std::string& text) {
  g_autofree gchar* scheme = g_uri_parse_scheme(text.c_str());
  return scheme != nullptr;
}

std::string file_uri(std::string_view path) {
  // Copied into a std::string because GLib needs NUL-terminated text.
  const std::string p(path);
  g_autoptr(GFile) file = g_file_new_for_path(p.c_str());
  g_autofree gchar* uri = g_file_get_uri(file);
  // The std::string return value is built from uri before g_autofree releases it.
  return uri;
}

}  // namespace qm::platform::linux_os
