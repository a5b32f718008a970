// The basic URL parser, written as the standard's state machine (state names kept). Runs of
// ordinary bytes are copied or percent-encoded in one go; input is UTF-8, so working on bytes
// is the same as working on code points for every delimiter the parser looks at.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "web/ascii.hpp"
#include "web/url.hpp"
#include "web/url_utf8.hpp"

namespace qm::web {
namespace {

// `at()` returns this for any index outside the input. Real bytes are read as 0..255, so -1 never
// collides with one.
constexpr int eof = -1;
// Per-thread scratch buffers are reused between parses, but not kept after a huge input.
constexpr std::size_t kept_capacity = 64 * 1024;

// OR with 0x20 folds ASCII upper case onto lower case, e.g. 'A' (0x41) becomes 'a' (0x61). `eof`
// (-1) stays -1 and is never a letter.
bool is_alpha(int c) noexcept {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
bool is_digit(int c) noexcept {
  return c >= '0' && c <= '9';
}

// Segments are still percent-encoded when checked, so "%2e" and "%2E" count as a dot.
bool is_single_dot(std::string_view s) noexcept {
  return s == "." || ascii_iequals(s, "%2e");
}
// Covers "..", ".%2e", "%2e." and "%2e%2e", in any case of the hex letter.
bool is_double_dot(std::string_view s) noexcept {
  return s == ".." || ascii_iequals(s, ".%2e") || ascii_iequals(s, "%2e.") ||
         ascii_iequals(s, "%2e%2e");
}

// Exactly two bytes: a letter, then ':' or '|'. For example "C:" or "c|".
bool is_windows_drive_letter(std::string_view s) noexcept {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}

// The drive letter must be followed by the end or by '/', '\', '?' or '#'. So "C:/x" qualifies and
// "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) noexcept {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Is the first segment of a serialised list path a normalised drive letter ("/C:" or "/C:/...")?
bool first_segment_is_drive(std::string_view path) noexcept {
  // Only ':' is accepted here, because `close_segment` rewrites a first-segment "C|" to "C:"
  // before paths are stored.
  return path.size() >= 3 && path[0] == '/' && is_alpha(static_cast<unsigned char>(path[1])) &&
         path[2] == ':' && (path.size() == 3 || path[3] == '/');
}

// Drops the last segment by cutting at the last '/'. "/a/b" becomes "/a", "/a" becomes "", and an
// empty path stays empty. A file path that is exactly "/C:" is kept.
void shorten_path(UrlRecord& url) {
  if (url.kind == SchemeKind::file && url.path.size() == 3 && first_segment_is_drive(url.path)) {
    return;
  }
  const auto slash = url.path.rfind('/');
  if (slash != std::string::npos) url.path.resize(slash);
}

// Empty username and empty password together mean no credentials.
bool includes_credentials(const UrlRecord& url) noexcept {
  return !url.username.empty() || !url.password.empty();
}

// The base's hostname text is already serialised, so it is copied without reparsing.
void copy_host(const Url& base, UrlRecord& url) {
  url.host_kind = base.host_kind();
  url.host.assign(base.hostname());
}

// Keeps the difference between an absent query (`has_query` false) and an empty one.
void copy_query(const Url& base, UrlRecord& url) {
  const auto query = base.query();
  url.has_query = query.has_value();
  url.query.assign(query.value_or(std::string_view{}));
}

// Removes tabs and newlines (and, without an override, leading and trailing C0 controls and
// spaces), and makes the input well-formed UTF-8. Copies only when something changes.
std::string_view prepare_input(std::string_view input, bool trim, std::string& scratch) {
  // Bytes at or below 0x20 are the C0 controls plus space. They are trimmed only when there is no
  // state override.
  if (trim) {
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) {
      input.remove_prefix(1);
    }
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) {
      input.remove_suffix(1);
    }
  }
  // Eight bytes at a time: only a byte below 0x0e or above 0x7f needs a closer look.
  std::size_t i = 0;
  // For each byte b, `b - 0x0e` sets its top bit when b < 0x0e, and `| word` keeps it when b >=
  // 0x80. Tab, LF and CR are all below 0x0e. A borrow spilling into the next byte can only cause a
  // false hit, which merely hands the word to the byte loop.
  constexpr std::uint64_t low = 0x0e0e0e0e0e0e0e0eull, high = 0x8080808080808080ull;
  for (; i + 8 <= input.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, input.data() + i, 8);
    // `i` still points at the start of the flagged word, so the byte loop below rescans all of it.
    if (((word - low) | word) & high) break;
  }
  bool has_tab_or_newline = false;
  bool has_non_ascii = false;
  // Only sets flags. Bytes before `i` already passed the word test, so they hold neither tabs,
  // newlines nor non-ASCII.
  for (; i < input.size(); ++i) {
    const auto c = static_cast<unsigned char>(input[i]);
    has_tab_or_newline = has_tab_or_newline || c == '\t' || c == '\n' || c == '\r';
    has_non_ascii = has_non_ascii || c >= 0x80;
  }
  // Rebuilt into the thread-local scratch buffer, so the returned view may point into scratch
  // rather than into the caller's input.
  if (has_tab_or_newline) {
    scratch.clear();
    for (char c : input) {
      if (c != '\t' && c != '\n' && c != '\r') scratch.push_back(c);
    }
    input = scratch;
  }
  // Pure ASCII input skips the UTF-8 check entirely.
  if (has_non_ascii && !is_valid_utf8(input)) {
    scratch = utf8_sanitize(input);
    input = scratch;
  }
  return input;
}

// Bytes that end a path segment, per kind of URL and with or without a state override.
constexpr std::array<bool, 256> stop_table(std::string_view stops) {
  // Evaluated at compile time. Every byte not listed stays false.
  std::array<bool, 256> t{};
  for (char c : stops) t[static_cast<unsigned char>(c)] = true;
  return t;
}
// Authority ends at '/', '?' and '#', plus '\' for special schemes. Host text also ends at ':'
// (port) and '[' (IPv6 start).
constexpr auto authority_end_special = stop_table("/\\?#");
constexpr auto authority_end = stop_table("/?#");
constexpr auto host_end_special = stop_table("/\\?#:[");
constexpr auto host_end = stop_table("/?#:[");

// A run of text copied into a component: per byte, whether it is percent-encoded and whether
// it ends the run. One table lookup per byte does both.
constexpr std::uint8_t encode = 1, stop = 2;
using RunTable = std::array<std::uint8_t, 256>;

// Stop bytes are assigned rather than ORed, so a stop byte is never also encoded. `append_run`
// checks `kind & stop` only for non-zero entries.
constexpr RunTable run_table(EncodeSet set, std::string_view stops) {
  RunTable t{};
  for (unsigned c = 0; c < 256; ++c) {
    if (encode_set_contains(set, static_cast<unsigned char>(c))) t[c] |= encode;
  }
  for (char c : stops) t[static_cast<unsigned char>(c)] = stop;
  return t;
}

// Variants with a state override drop '?' and '#' as stops, because a setter's value never starts
// a query or fragment. The fragment table has no stop, so it runs to the end of the input.
constexpr RunTable run_segment_special = run_table(EncodeSet::path, "/\\?#");
constexpr RunTable run_segment = run_table(EncodeSet::path, "/?#");
constexpr RunTable run_segment_special_override = run_table(EncodeSet::path, "/\\");
constexpr RunTable run_segment_override = run_table(EncodeSet::path, "/");
constexpr RunTable run_opaque_path = run_table(EncodeSet::c0_control, "?#");
constexpr RunTable run_query_special = run_table(EncodeSet::special_query, "#");
constexpr RunTable run_query = run_table(EncodeSet::query, "#");
constexpr RunTable run_query_special_override = run_table(EncodeSet::special_query, "");
constexpr RunTable run_query_override = run_table(EncodeSet::query, "");
constexpr RunTable run_fragment = run_table(EncodeSet::fragment, "");

// Appends in[from..) to out up to the first stop byte, percent-encoding as the table says;
// returns the index of the stop byte (or in.size()).
std::size_t append_run(const RunTable& table, std::string_view in, std::size_t from,
                       std::string& out) {
  // Escapes use upper-case hex, e.g. a space becomes "%20".
  constexpr char hex[] = "0123456789ABCDEF";
  // `copied` marks the first byte not yet written. Plain bytes are flushed in bulk before each
  // escape and once at the end. "a b" is written as "a", "%20", "b".
  std::size_t copied = from;
  std::size_t i = from;
  for (; i < in.size(); ++i) {
    const auto c = static_cast<unsigned char>(in[i]);
    const std::uint8_t kind = table[c];
    if (kind == 0) continue;
    if (kind & stop) break;
    out.append(in.data() + copied, i - copied);
    const char triple[3] = {'%', hex[c >> 4], hex[c & 15]};
    out.append(triple, 3);
    copied = i + 1;
  }
  out.append(in.data() + copied, i - copied);
  return i;
}

bool is_scheme_char(unsigned char c) noexcept {
  return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
}

// Runs one parse over prepared input. `state_` and `p_` drive the loop, `buffer_` collects scheme
// letters and port digits, and results are written straight into `url_`.
class Parser {
 public:
  Parser(std::string_view input, const Url* base, UrlRecord& url, ParseState state_override)
      : in_(input),
        n_(std::ptrdiff_t(input.size())),
        base_(base),
        url_(url),
        override_(state_override),
        has_override_(state_override != ParseState::none) {}

  ParseResult run();

 private:
  // Any index outside [0, n_), negative ones included, reads as `eof`, so look-ahead such as
  // `at(p_ + 1)` needs no bounds check.
  int at(std::ptrdiff_t i) const noexcept {
    return i >= 0 && i < n_ ? static_cast<unsigned char>(in_[std::size_t(i)]) : eof;
  }
  bool special() const noexcept { return url_.kind != SchemeKind::not_special; }
  bool is_slash(int c) const noexcept { return c == '/' || (special() && c == '\\'); }
  // End of the authority, host or port: EOF, '/', '?', '#', and '\' for special URLs.
  bool ends_authority(int c) const noexcept {
    return c == eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
  }
  static ParseResult ok() noexcept { return {}; }
  static ParseResult fail(UrlFailure f) noexcept { return {ParseStatus::failure, f}; }

  ParseResult set_host(std::string_view text);
  // Writes the segment's leading '/' once and records where it is. It does nothing while a segment
  // is already open.
  void open_segment() {
    if (segment_start_ == npos) {
      segment_start_ = url_.path.size();
      url_.path.push_back('/');
    }
  }
  void close_segment(bool followed_by_slash);
  // Clears any query copied from the base before new query text is appended.
  void start_query() {
    url_.has_query = true;
    url_.query.clear();
    state_ = ParseState::query;
  }
  void start_fragment() {
    url_.has_fragment = true;
    url_.fragment.clear();
    state_ = ParseState::fragment;
  }

  static constexpr std::size_t npos = std::string::npos;

  std::string_view in_;
  std::ptrdiff_t n_;
  const Url* base_;
  UrlRecord& url_;
  ParseState override_;
  bool has_override_;
  ParseState state_ = ParseState::scheme_start;
  std::ptrdiff_t p_ = 0;
  std::string buffer_;
  std::size_t segment_start_ = npos;  // where the path segment being read starts in url_.path
};

// `swap` hands the parsed text to `url_.host` and leaves the URL's old buffer in the thread-local
// for reuse. On failure `url_.host` is left untouched.
ParseResult Parser::set_host(std::string_view text) {
  thread_local ParsedHost host;  // its capacity is reused from parse to parse
  if (const auto failure = parse_host(text, !special(), host)) return fail(*failure);
  url_.host_kind = host.kind;
  url_.host.swap(host.serialized);
  if (host.serialized.capacity() > kept_capacity) host.serialized = std::string();
  return ok();
}

// Opens first, so an empty segment still writes '/': "a/" gives "/a/". For "/a/b/.." at end, the
// path is cut to "/a/b", shortened to "/a", then '/' is added, giving "/a/". A first file segment
// "/C|" becomes "/C:".
void Parser::close_segment(bool followed_by_slash) {
  open_segment();
  const std::string_view segment = std::string_view(url_.path).substr(segment_start_ + 1);
  if (is_double_dot(segment)) {
    url_.path.resize(segment_start_);
    shorten_path(url_);
    if (!followed_by_slash) url_.path.push_back('/');
  } else if (is_single_dot(segment)) {
    url_.path.resize(segment_start_);
    if (!followed_by_slash) url_.path.push_back('/');
  } else if (url_.kind == SchemeKind::file && segment_start_ == 0 &&
             is_windows_drive_letter(segment)) {
    url_.path[2] = ':';
  }
  segment_start_ = npos;
}

// A case that needs the current byte handled in a new state does `--p_`, so the loop's `++p_`
// revisits it. `eof` is seen at `p_ == n_` at least once, so an empty input still passes through a
// state.
ParseResult Parser::run() {
  if (has_override_) state_ = override_;
  for (p_ = 0;; ++p_) {
    const int c = at(p_);
    switch (state_) {
      case ParseState::none:
      case ParseState::scheme_start:
        if (is_alpha(c)) {
          // The scheme state would take these one by one; take the run at once.
          std::ptrdiff_t end = p_ + 1;
          while (end < n_ && is_scheme_char(static_cast<unsigned char>(in_[std::size_t(end)]))) {
            ++end;
          }
          for (std::ptrdiff_t i = p_; i < end; ++i) buffer_.push_back(ascii_lower(char(at(i))));
          state_ = ParseState::scheme;
          p_ = end - 1;
        } else if (!has_override_) {
          state_ = ParseState::no_scheme;
          --p_;
        } else {
          return fail(UrlFailure::relative_without_base);
        }
        break;

      case ParseState::scheme:
        if (c != eof && is_scheme_char(static_cast<unsigned char>(c))) {
          buffer_.push_back(ascii_lower(char(c)));
        } else if (c == ':') {
          const SchemeKind kind = scheme_kind(buffer_);
          if (has_override_) {
            if (special() != (kind != SchemeKind::not_special)) return ok();
            if ((includes_credentials(url_) || url_.port) && kind == SchemeKind::file) return ok();
            if (url_.kind == SchemeKind::file && url_.host_kind == HostKind::empty) return ok();
          }
          url_.scheme = buffer_;
          url_.kind = kind;
          if (has_override_) {
            // For example, port 443 is dropped when the scheme changes to one whose default port
            // is 443.
            if (url_.port && url_.port == default_port(kind)) url_.port.reset();
            return ok();
          }
          buffer_.clear();
          if (kind == SchemeKind::file) {
            state_ = ParseState::file;
          } else if (special() && base_ && base_->scheme() == url_.scheme) {
            state_ = ParseState::special_relative_or_authority;
          } else if (special()) {
            state_ = ParseState::special_authority_slashes;
          } else if (at(p_ + 1) == '/') {
            state_ = ParseState::path_or_authority;
            ++p_;
          } else {
            // Anything else, e.g. "mailto:x", gets an opaque path that is never split into
            // segments.
            url_.opaque_path = true;
            url_.path.clear();
            state_ = ParseState::opaque_path;
          }
        } else if (!has_override_) {
          buffer_.clear();
          state_ = ParseState::no_scheme;
          // Not a scheme after all. Parsing restarts at the first byte, because `++p_` turns -1
          // into 0.
          p_ = -1;
        } else {
          return fail(UrlFailure::relative_without_base);
        }
        break;

      case ParseState::no_scheme:
        if (base_ == nullptr) return fail(UrlFailure::relative_without_base);
        // Against an opaque-path base, only a fragment-only input such as "#x" is accepted.
        if (base_->has_opaque_path()) {
          if (c != '#') return fail(UrlFailure::relative_with_opaque_base);
          url_.scheme.assign(base_->scheme());
          url_.kind = base_->scheme_kind();
          url_.path.assign(base_->pathname());
          url_.opaque_path = true;
          copy_query(*base_, url_);
          start_fragment();
        } else if (base_->scheme_kind() != SchemeKind::file) {
          state_ = ParseState::relative;
          --p_;
        } else {
          state_ = ParseState::file;
          --p_;
        }
        break;

      case ParseState::special_relative_or_authority:
        if (c == '/' && at(p_ + 1) == '/') {
          state_ = ParseState::special_authority_ignore_slashes;
          ++p_;
        } else {
          state_ = ParseState::relative;
          --p_;
        }
        break;

      case ParseState::path_or_authority:
        if (c == '/') {
          state_ = ParseState::authority;
        } else {
          state_ = ParseState::path;
          --p_;
        }
        break;

      case ParseState::relative:
        url_.scheme.assign(base_->scheme());
        url_.kind = base_->scheme_kind();
        if (is_slash(c)) {
          state_ = ParseState::relative_slash;
        } else {
          url_.username.assign(base_->username());
          url_.password.assign(base_->password());
          copy_host(*base_, url_);
          url_.port = base_->port_number();
          url_.path.assign(base_->pathname());
          copy_query(*base_, url_);
          if (c == '?') {
            start_query();
          } else if (c == '#') {
            start_fragment();
          } else if (c != eof) {
            url_.has_query = false;
            url_.query.clear();
            shorten_path(url_);
            state_ = ParseState::path;
            --p_;
          }
        }
        break;

      case ParseState::relative_slash:
        if (special() && (c == '/' || c == '\\')) {
          state_ = ParseState::special_authority_ignore_slashes;
        } else if (c == '/') {
          state_ = ParseState::authority;
        } else {
          url_.username.assign(base_->username());
          url_.password.assign(base_->password());
          copy_host(*base_, url_);
          url_.port = base_->port_number();
          state_ = ParseState::path;
          --p_;
        }
        break;

      case ParseState::special_authority_slashes:
        state_ = ParseState::special_authority_ignore_slashes;
        // Either way the next state skips any further slashes. A second '/' is consumed here only
        // when present.
        if (c == '/' && at(p_ + 1) == '/') {
          ++p_;
        } else {
          --p_;
        }
        break;

      case ParseState::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          state_ = ParseState::authority;
          --p_;
        }
        break;

      case ParseState::authority: {
        // The credentials end at the last '@' before the end of the authority; the first ':'
        // in them starts the password, and '@' or ':' after that are percent-encoded.
        const auto& stops = special() ? authority_end_special : authority_end;
        // For "u:p:w@host" the credentials are "u:p:w": the username is "u" and the password is
        // "p:w". With no ':', `substr(0, npos)` makes the whole credentials the username.
        std::ptrdiff_t end = p_;
        while (end < n_ && !stops[static_cast<unsigned char>(in_[std::size_t(end)])]) ++end;
        const std::string_view part = in_.substr(std::size_t(p_), std::size_t(end - p_));
        const auto at_sign = part.rfind('@');
        if (at_sign != std::string_view::npos) {
          const std::string_view credentials = part.substr(0, at_sign);
          const auto colon = credentials.find(':');
          percent_encode_append(credentials.substr(0, colon), EncodeSet::userinfo, url_.username);
          if (colon != std::string_view::npos) {
            percent_encode_append(credentials.substr(colon + 1), EncodeSet::userinfo,
                                  url_.password);
          }
          if (at_sign + 1 == part.size()) return fail(UrlFailure::empty_host);
          // Moves past the '@'. The `--p_` below makes the host state start on the first host
          // byte.
          p_ += std::ptrdiff_t(at_sign + 1);
        }
        state_ = ParseState::host;
        --p_;
        break;
      }

      case ParseState::host:
      case ParseState::hostname: {
        if (has_override_ && url_.kind == SchemeKind::file) {
          --p_;
          state_ = ParseState::file_host;
          break;
        }
        // Up to the first ':', '[' or end of the authority; then bracket by bracket.
        const auto& stops = special() ? host_end_special : host_end;
        std::ptrdiff_t end = p_;
        while (end < n_ && !stops[static_cast<unsigned char>(in_[std::size_t(end)])]) ++end;
        bool inside_brackets = false;
        int d = at(end);
        // Continues past ':' while inside brackets, so "[::1]:8080" yields the host text "[::1]"
        // and stops at the ':' after ']'.
        while (!ends_authority(d) && !(d == ':' && !inside_brackets)) {
          if (d == '[') inside_brackets = true;
          if (d == ']') inside_brackets = false;
          d = at(++end);
        }
        const std::string_view text = in_.substr(std::size_t(p_), std::size_t(end - p_));
        if (d == ':') {
          if (text.empty()) return fail(UrlFailure::empty_host);
          // The hostname setter never takes a port.
          if (override_ == ParseState::hostname) return fail(UrlFailure::invalid_port);
          if (auto r = set_host(text); !r) return r;
          state_ = ParseState::port;
          // Leaves `p_` on the ':', so the next iteration reads the first port digit.
          p_ = end;
        } else {
          if (special() && text.empty()) return fail(UrlFailure::empty_host);
          // A setter may not clear the host of a URL that has credentials or a port. The URL is
          // left as it was.
          if (has_override_ && text.empty() && (includes_credentials(url_) || url_.port)) {
            return ok();
          }
          if (auto r = set_host(text); !r) return r;
          if (has_override_) return ok();
          state_ = ParseState::path_start;
          // The delimiter after the host is handled again in `path_start`.
          p_ = end - 1;
        }
        break;
      }

      // Digits accumulate in `buffer_`. The value is checked after each digit, so "65536" fails on
      // its last digit and nothing overflows. "0080" gives 80, which is dropped for http as the
      // default. With an override, any non-digit ends the port, so "8080abc" sets 8080.
      case ParseState::port:
        if (is_digit(c)) {
          buffer_.push_back(char(c));
        } else if (ends_authority(c) || has_override_) {
          if (!buffer_.empty()) {
            unsigned long value = 0;
            for (char digit : buffer_) {
              value = value * 10 + unsigned(digit - '0');
              if (value > 65535) return fail(UrlFailure::invalid_port);
            }
            if (default_port(url_.kind) == value) {
              url_.port.reset();
            } else {
              url_.port = std::uint16_t(value);
            }
            buffer_.clear();
            if (has_override_) return ok();
          }
          // Reached only with an empty buffer. A setter given no digits fails, while a parse
          // without override simply has no port.
          if (has_override_) return fail(UrlFailure::invalid_port);
          state_ = ParseState::path_start;
          --p_;
        } else {
          return fail(UrlFailure::invalid_port);
        }
        break;

      case ParseState::file:
        url_.scheme = "file";
        url_.kind = SchemeKind::file;
        // The host starts empty and is replaced below when copied from a file base or parsed in
        // `file_host`.
        url_.host_kind = HostKind::empty;
        url_.host.clear();
        if (c == '/' || c == '\\') {
          state_ = ParseState::file_slash;
        } else if (base_ && base_->scheme_kind() == SchemeKind::file) {
          copy_host(*base_, url_);
          url_.path.assign(base_->pathname());
          copy_query(*base_, url_);
          if (c == '?') {
            start_query();
          } else if (c == '#') {
            start_fragment();
          } else if (c != eof) {
            url_.has_query = false;
            url_.query.clear();
            // Checks the rest of the input from the current byte. A drive letter such as "C:/x"
            // replaces the base path instead of resolving against it.
            if (!starts_with_windows_drive_letter(in_.substr(std::size_t(p_)))) {
              shorten_path(url_);
            } else {
              url_.path.clear();
            }
            state_ = ParseState::path;
            --p_;
          }
        } else {
          state_ = ParseState::path;
          --p_;
        }
        break;

      case ParseState::file_slash:
        if (c == '/' || c == '\\') {
          state_ = ParseState::file_host;
        } else {
          if (base_ && base_->scheme_kind() == SchemeKind::file) {
            copy_host(*base_, url_);
            const std::string_view base_path = base_->pathname();
            if (!starts_with_windows_drive_letter(in_.substr(std::size_t(std::min(p_, n_)))) &&
                first_segment_is_drive(base_path)) {
              url_.path.append(base_path.substr(0, 3));
            }
          }
          state_ = ParseState::path;
          --p_;
        }
        break;

      case ParseState::file_host: {
        std::ptrdiff_t end = p_;
        // Unlike other hosts, a file host ends at '\' regardless of scheme and does not stop at
        // ':'.
        for (int d = at(end); d != eof && d != '/' && d != '\\' && d != '?' && d != '#';) {
          d = at(++end);
        }
        const std::string_view text = in_.substr(std::size_t(p_), std::size_t(end - p_));
        p_ = end - 1;
        if (!has_override_ && is_windows_drive_letter(text)) {
          // The drive letter is the start of the path, not a host.
          open_segment();
          url_.path.append(text);
          state_ = ParseState::path;
        } else if (text.empty()) {
          url_.host_kind = HostKind::empty;
          url_.host.clear();
          if (has_override_) return ok();
          state_ = ParseState::path_start;
        } else {
          if (auto r = set_host(text); !r) return r;
          // A file host that parses to "localhost" is stored as empty.
          if (url_.host == "localhost") {
            url_.host_kind = HostKind::empty;
            url_.host.clear();
          }
          if (has_override_) return ok();
          state_ = ParseState::path_start;
        }
        break;
      }

      case ParseState::path_start:
        // For special URLs a single leading '/' or '\' is consumed. Any other byte is reprocessed
        // as path.
        if (special()) {
          state_ = ParseState::path;
          if (c != '/' && c != '\\') --p_;
        } else if (!has_override_ && c == '?') {
          start_query();
        } else if (!has_override_ && c == '#') {
          start_fragment();
        } else if (c != eof) {
          state_ = ParseState::path;
          if (c != '/') --p_;
        } else if (has_override_ && url_.host_kind == HostKind::none) {
          url_.path.push_back('/');
        }
        break;

      case ParseState::path:
        if (c == eof || is_slash(c) || (!has_override_ && (c == '?' || c == '#'))) {
          // `eof` and '?'/'#' close the segment as not followed by a slash, so a final ".." or "."
          // still leaves a trailing '/'.
          close_segment(is_slash(c));
          if (c == '?') start_query();
          if (c == '#') start_fragment();
        } else {
          open_segment();
          const RunTable& table =
              special() ? (has_override_ ? run_segment_special_override : run_segment_special)
                        : (has_override_ ? run_segment_override : run_segment);
          // Copies the segment's bytes in one run and leaves `p_` before the stop byte, which
          // comes back here as a delimiter.
          p_ = std::ptrdiff_t(append_run(table, in_, std::size_t(p_), url_.path)) - 1;
        }
        break;

      case ParseState::opaque_path:
        if (c == '?' || c == '#') {
          // Spaces that end an opaque path before a query or fragment are dropped.
          while (!url_.path.empty() && url_.path.back() == ' ') url_.path.pop_back();
          if (c == '?') {
            start_query();
          } else {
            start_fragment();
          }
        } else if (c != eof) {
          p_ = std::ptrdiff_t(append_run(run_opaque_path, in_, std::size_t(p_), url_.path)) - 1;
        }
        break;

      case ParseState::query: {
        if (c == eof) break;
        const RunTable& table =
            special() ? (has_override_ ? run_query_special_override : run_query_special)
                      : (has_override_ ? run_query_override : run_query);
        // `p_` is set to the stop index itself, not one before, so after `start_fragment` the
        // loop's `++p_` skips the '#'. Without a stop the run reaches `n_` and the loop ends.
        p_ = std::ptrdiff_t(append_run(table, in_, std::size_t(p_), url_.query));
        if (p_ < n_) start_fragment();  // stopped at '#'
        break;
      }

      case ParseState::fragment:
        if (c != eof) {
          p_ = std::ptrdiff_t(append_run(run_fragment, in_, std::size_t(p_), url_.fragment));
        }
        break;
    }
    // Stops after `eof` has been handled, unless a case stepped back with `--p_` to handle it in
    // another state.
    if (p_ >= n_) break;
  }
  return ok();
}

}  // namespace

ParseResult basic_url_parse(std::string_view input, const Url* base, UrlRecord& url,
                            ParseState state_override) {
  thread_local std::string scratch;
  const bool has_override = state_override != ParseState::none;
  // Without an override the record starts empty and the input is trimmed. With one, the existing
  // record is edited starting from the override state.
  if (!has_override) url.clear();
  const std::string_view prepared = prepare_input(input, !has_override, scratch);
  // `prepared` may view the thread-local scratch, which stays alive for the whole run.
  const ParseResult result = Parser(prepared, base, url, state_override).run();
  if (scratch.capacity() > kept_capacity) scratch = std::string();
  return result;
}

}  // namespace qm::web
