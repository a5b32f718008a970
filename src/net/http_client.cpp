/*
 * Fetches one http or https address with libcurl, following redirects itself one hop at a time and
 * streaming each final head and body into a caller's BodySink. HttpClient::make checks the proxy
 * and builds an optional CA bundle once. get sets the handle's options, then for each hop works
 * out the proxy, the time left and the headers before running curl_easy_perform. The header and
 * write callbacks share a per-hop Hop with get to decide whether a head is final, interim or a
 * redirect. A sink's refusal or a stop request ends the transfer, and each redirect target is
 * checked for count and scheme first.
 */
#include "net/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <fstream>
#include <memory>
#include <sstream>

#include "web/ascii.hpp"

namespace qm::net {

namespace {

using Clock = std::chrono::steady_clock;

// libcurl's one set-up for the process; its result stands for every client made after it.
CURLcode global_init() {
  // The static runs curl_global_init once, on first use, under C++'s thread-safe local
  // initialisation; a failure is kept, so every later make fails the same way.
  static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  return code;
}

// Owners that release the easy handle and header list on every return path of get.
struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

// Reads a whole file as bytes, or returns nullopt when it cannot be opened; used for both the
// extra CA file and the system bundle.
std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return std::move(out).str();
}

// Only these statuses are followed; 300 or 304, for instance, are delivered as final heads.
bool followed_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Last value of the header in the latest response (request index -1), or nullopt when it is absent
// or the lookup fails.
std::optional<std::string> response_header(CURL* easy, const char* name) {
  curl_header* h = nullptr;
  if (curl_easy_header(easy, name, 0, CURLH_HEADER, -1, &h) != CURLHE_OK || !h) return {};
  return std::string(h->value);
}

// One request/response exchange; redirects are separate hops.
struct Hop {
  CURL* easy = nullptr;
  const BodySink* sink = nullptr;
  std::string url;
  bool head_received = false;  // the final head reached the sink
  bool redirect = false;       // the head was a redirect that will be followed
  std::string location;
  // Set when the sink declined the head or data; get then returns the head as a stopped response,
  // not an error.
  bool stopped = false;
  ResponseHead head;
  // libcurl's error buffer for this hop, empty until libcurl writes a message.
  char error_text[CURL_ERROR_SIZE] = {};
};

// Builds the final head from the handle (status, this hop's URL, every header name in lower case)
// and hands it to the sink. Content-Length counts only when the whole value parses as a number
// that fits: "1024" gives 1024, while "12 " or "-1" leave it unset. Returns false and marks the
// hop stopped when on_head declines.
bool deliver_head(Hop& hop) {
  long status = 0;
  curl_easy_getinfo(hop.easy, CURLINFO_RESPONSE_CODE, &status);
  hop.head_received = true;
  hop.head.status = static_cast<int>(status);
  hop.head.url = hop.url;
  hop.head.headers.clear();
  for (curl_header* h = nullptr; (h = curl_easy_nextheader(hop.easy, CURLH_HEADER, -1, h));)
    hop.head.headers.emplace_back(web::ascii_lowercase(h->name), h->value);
  if (auto length = response_header(hop.easy, "Content-Length")) {
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), n);
    if (ec == std::errc() && end == length->data() + length->size()) hop.head.content_length = n;
  }
  if (hop.sink->on_head && !hop.sink->on_head(hop.head)) {
    hop.stopped = true;
    return false;
  }
  return true;
}

// Called by libcurl for each header line. Only the blank line that ends a head matters, and only
// while the hop has neither delivered a head nor chosen to redirect; every other line is accepted
// by returning its length.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  if (hop.head_received || hop.redirect || (line != "\r\n" && line != "\n")) return length;
  long status = 0;
  curl_easy_getinfo(hop.easy, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200) return length;  // an interim response; the real head follows
  // A followed status counts as a redirect only with a Location; a 302 without one is delivered as
  // the final head.
  if (followed_status(status)) {
    if (auto location = response_header(hop.easy, "Location")) {
      hop.redirect = true;
      hop.location = *location;
      return length;
    }
  }
  // Returning 0 instead of the line's length makes libcurl abort the transfer.
  return deliver_head(hop) ? length : 0;
}

// Body bytes for the sink. If no blank header line delivered the head yet, it goes out before the
// first bytes, so the sink sees the head before any data.
std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  const std::size_t length = size * count;
  if (hop.redirect) return length;  // a redirect's own body is not wanted
  if (!hop.head_received && !deliver_head(hop)) return 0;
  if (hop.sink->on_data && !hop.sink->on_data(std::string_view(data, length))) {
    hop.stopped = true;
    return 0;
  }
  return length;
}

// Turns the headers into libcurl's list in order; if an append fails, the list ends there and only
// the headers before it are sent.
List header_list(const Headers& headers) {
  curl_slist* list = nullptr;
  for (const auto& [name, value] : headers) {
    // "name;" is libcurl's way to send an empty value ("name:" would remove the header).
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (!grown) break;
    list = grown;
  }
  return List(list);
}

// Credentials the page gave for one site are not sent on to another.
void strip_for_other_origin(Headers& headers) {
  // Matching is exact, so only lower-case names are removed, the form set_header stores.
  std::erase_if(headers, [](const auto& h) {
    return h.first == "authorization" || h.first == "cookie" || h.first == "proxy-authorization";
  });
}

HttpError error(HttpErrorKind kind, std::string url, std::string detail) {
  return HttpError{kind, std::move(url), std::move(detail)};
}

// Options set in a row; the first one libcurl refuses is kept and the rest are not set.
struct Options {
  CURL* easy;
  CURLcode failed = CURLE_OK;
  template <class T>
  void set(CURLoption option, T value) {
    if (failed == CURLE_OK) failed = curl_easy_setopt(easy, option, value);
  }
};

// An option libcurl would not take becomes a builder error carrying libcurl's message for the
// code.
HttpError refused(CURLcode code, std::string_view url) {
  return HttpError{HttpErrorKind::builder, std::string(url), curl_easy_strerror(code), true};
}

// A stop counts as a body error once the head reached the sink, and as a request error before
// that.
HttpError stopped(const Hop& hop) {
  return HttpError{hop.head_received ? HttpErrorKind::body : HttpErrorKind::request, hop.url,
                   std::string(kStoppedText), true};
}

// A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK; the data pointer is the
// settings' stop token.
int on_progress(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

}  // namespace

// Fails before any client exists when libcurl's global set-up failed (logged), the proxy scheme is
// unsupported, or the extra CA file cannot be read. With an extra file, ca_bundle_ holds the
// system bundle libcurl would use, a newline, then the extra file. If the system path is unknown
// or unreadable, only the extra file's certificates are in it.
std::expected<HttpClient, HttpError> HttpClient::make(ClientSettings settings) {
  if (const CURLcode code = global_init(); code != CURLE_OK) {
    HttpError failed = error(HttpErrorKind::builder, {}, curl_easy_strerror(code));
    log_detail(failed);
    return std::unexpected(std::move(failed));
  }
  if (settings.proxy && !supported_proxy_scheme(settings.proxy->scheme()))
    return std::unexpected(
        error(HttpErrorKind::builder, {},
              "unsupported proxy scheme " + std::string(settings.proxy->scheme())));
  HttpClient client(std::move(settings));
  if (!client.settings_.extra_ca_file.empty()) {
    auto extra = read_file(client.settings_.extra_ca_file);
    if (!extra)
      return std::unexpected(
          error(HttpErrorKind::builder, {}, "cannot read " + client.settings_.extra_ca_file));
    // A CA blob replaces libcurl's default bundle, so the system store goes in first.
    Easy probe(curl_easy_init());
    char* system_path = nullptr;
    if (probe && curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &system_path) == CURLE_OK &&
        system_path) {
      // The newline keeps the system bundle's last certificate apart from the first extra one when
      // the file lacks a final newline.
      if (auto system = read_file(system_path)) client.ca_bundle_ = std::move(*system) + "\n";
    }
    client.ca_bundle_ += *extra;
  }
  return client;
}

// On success, the body has already gone to the sink and the Response carries the final head, its
// flag true when the sink stopped the transfer.
std::expected<Response, HttpError> HttpClient::get(const web::Url& url, const Headers& headers,
                                                   const BodySink& sink) const {
  const auto& s = settings_;
  if (url.scheme() != "http" && url.scheme() != "https")
    return std::unexpected(
        error(HttpErrorKind::builder, std::string(url.href()), "URL scheme is not allowed"));
  // A zero or negative timeout fails at once as a timeout, before any handle is made.
  if (s.timeout && s.timeout->count() <= 0)
    return std::unexpected(error(HttpErrorKind::request, std::string(url.href()), "timed out"));

  Easy easy(curl_easy_init());
  if (!easy) return std::unexpected(error(HttpErrorKind::builder, {}, "cannot create a handle"));
  CURL* e = easy.get();
  // Longer limits than a century are no limit; the clock's arithmetic would overflow.
  constexpr std::chrono::milliseconds kCentury = std::chrono::hours(24 * 365 * 100);
  // An unset limit, or one of a century or more, means no deadline: a 200-year timeout makes
  // limited false and the deadline time_point::max.
  const bool limited = s.timeout && *s.timeout < kCentury;
  // One deadline covers all hops together, so each redirect gets only the time the earlier hops
  // left.
  const Clock::time_point deadline = limited ? Clock::now() + *s.timeout : Clock::time_point::max();

  Options options{e};
  // Keeps libcurl from using signals for its timeouts, which matters because requests run on
  // worker threads.
  options.set(CURLOPT_NOSIGNAL, 1L);
  options.set(CURLOPT_PROTOCOLS_STR, "http,https");
  // libcurl never follows Location itself; the loop below does, so the scheme, count and
  // credential rules apply to each hop.
  options.set(CURLOPT_FOLLOWLOCATION, 0L);
  options.set(CURLOPT_USERAGENT, s.user_agent.c_str());
  options.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  options.set(CURLOPT_NOPROXY, "");  // NO_PROXY is applied here, not by libcurl
  // Verification stays on unless a setting turns it off; VERIFYHOST 2 checks the host name against
  // the certificate.
  options.set(CURLOPT_SSL_VERIFYPEER, s.accept_invalid_certs ? 0L : 1L);
  options.set(CURLOPT_SSL_VERIFYHOST, s.accept_invalid_hostnames ? 0L : 2L);
  // The blob points into ca_bundle_ without copying; the bundle belongs to this client and does
  // not change during the call.
  curl_blob blob{const_cast<char*>(ca_bundle_.data()), ca_bundle_.size(), CURL_BLOB_NOCOPY};
  if (!ca_bundle_.empty()) {
    options.set(CURLOPT_CAINFO_BLOB, &blob);
    options.set(CURLOPT_PROXY_CAINFO_BLOB, &blob);
  }
  // Reads of 512 KiB rather than libcurl's 16 KiB: a large installer arrives with a fraction
  // of the system calls (the curl program itself reads 100 KiB at a time).
  options.set(CURLOPT_BUFFERSIZE, 512L * 1024L);
  // Both callbacks reach the current Hop through HEADERDATA and WRITEDATA, which each hop sets
  // anew below.
  options.set(CURLOPT_HEADERFUNCTION, on_header);
  options.set(CURLOPT_WRITEFUNCTION, on_write);
  // The progress callback is installed only for a stop token that can be signalled.
  if (s.stop.stop_possible()) {
    // libcurl asks at least about once a second, also while nothing arrives.
    options.set(CURLOPT_XFERINFOFUNCTION, on_progress);
    options.set(CURLOPT_XFERINFODATA, const_cast<std::stop_token*>(&s.stop));
    options.set(CURLOPT_NOPROGRESS, 0L);
  }
  // Any option refused so far fails the request before the first hop.
  if (options.failed != CURLE_OK) return std::unexpected(refused(options.failed, url.href()));

  const std::string first_origin = url.origin();
  web::Url current = url;
  Headers hop_headers = headers;
  for (int redirects = 0;; ++redirects) {
    Hop hop;
    hop.easy = e;
    hop.sink = &sink;
    hop.url = std::string(current.href());
    // Once a hop leaves the first URL's origin, hop_headers loses its credentials and stays that
    // way, even if a later redirect comes back.
    if (current.origin() != first_origin) strip_for_other_origin(hop_headers);

    // An explicit proxy always wins; otherwise the environment is consulted for this hop's URL, so
    // each hop may get a different proxy or none.
    std::string proxy;
    if (s.proxy) {
      proxy = std::string(s.proxy->href());
    } else if (auto from_env = proxy_from_environment(current, s.env)) {
      proxy = *from_env;
    }
    options.set(CURLOPT_PROXY, proxy.c_str());  // "" forbids libcurl's own lookup
    // Each hop's limit is what remains of the deadline, and with nothing left it times out before
    // sending. The cap matters where long is 32 bits: 30 days left, 2,592,000,000 ms, becomes
    // 2,147,483,647 ms.
    if (limited) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return std::unexpected(error(HttpErrorKind::request, hop.url, "timed out"));
      options.set(CURLOPT_TIMEOUT_MS, static_cast<long>(std::min<long long>(left, LONG_MAX)));
    }
    // The list must outlive curl_easy_perform; it lives to the end of this iteration, and the next
    // hop sets its own before performing.
    List list = header_list(hop_headers);
    options.set(CURLOPT_URL, hop.url.c_str());
    options.set(CURLOPT_HTTPHEADER, list.get());
    // The buffer belongs to this hop's Hop, which ends with the iteration, so it is removed from
    // the handle right after perform.
    options.set(CURLOPT_ERRORBUFFER, hop.error_text);
    options.set(CURLOPT_HEADERDATA, &hop);
    options.set(CURLOPT_WRITEDATA, &hop);
    if (options.failed != CURLE_OK) return std::unexpected(refused(options.failed, hop.url));
    // A stop requested before the transfer fails it without sending, as a request error.
    if (s.stop.stop_requested()) return std::unexpected(stopped(hop));

    const CURLcode rc = curl_easy_perform(e);
    options.set(CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
    // A sink refusal also makes libcurl return an error code, so it is checked first and yields
    // the head rather than an error.
    if (hop.stopped) return Response{std::move(hop.head), true};
    // A stop during the transfer is reported as stopped rather than as libcurl's abort failure.
    if (rc == CURLE_ABORTED_BY_CALLBACK && s.stop.stop_requested())
      return std::unexpected(stopped(hop));
    // Resetting the error buffer above can itself fail.
    if (options.failed != CURLE_OK) return std::unexpected(refused(options.failed, hop.url));
    if (rc != CURLE_OK) {
      // Uses the message libcurl wrote for this transfer when there is one, otherwise the generic
      // text for the code.
      std::string detail = hop.error_text[0] ? hop.error_text : curl_easy_strerror(rc);
      const auto kind = classify_curl_failure(rc, {.head_received = hop.head_received});
      HttpError failed = error(kind, hop.url, std::move(detail));
      log_detail(failed);
      return std::unexpected(std::move(failed));
    }
    // A response that never produced a blank header line still delivers its head here; if the sink
    // declines it, the result is a stopped response.
    if (!hop.redirect) {
      if (!hop.head_received && !deliver_head(hop)) return Response{std::move(hop.head), true};
      return Response{std::move(hop.head), false};
    }

    auto next = web::parse_url(hop.location, &current);
    if (!next)
      return std::unexpected(
          error(HttpErrorKind::redirect, hop.url, std::string(web::failure_text(next.error()))));
    const std::string next_href(next->href());
    // redirects counts the hops already followed, so this target would be number redirects + 1.
    if (redirects + 1 > kMaxRedirects)
      return std::unexpected(error(HttpErrorKind::redirect, next_href, "too many redirects"));
    // https is always allowed, http only when allow_redirect_to_http is set, and any other scheme
    // never, so by default https to http is refused.
    const bool https = next->scheme() == "https";
    if (!https && !(next->scheme() == "http" && s.allow_redirect_to_http))
      return std::unexpected(
          error(HttpErrorKind::redirect, next_href, "redirect to a refused scheme"));
    current = std::move(*next);
  }
}

}  // namespace qm::net
