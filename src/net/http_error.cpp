#include "net/http_error.hpp"

#include <curl/curl.h>

#include <cstdio>

#include "config/constants.hpp"

namespace qm::net {

std::string_view kind_text(HttpErrorKind kind) noexcept {
  switch (kind) {
    case HttpErrorKind::builder:
      return "builder error";
    case HttpErrorKind::request:
      return "error sending request";
    case HttpErrorKind::redirect:
      return "error following redirect";
    case HttpErrorKind::body:
      return "request or response body error";
    case HttpErrorKind::decode:
      return "error decoding response body";
  }
  return "error sending request";
}

std::string HttpError::message() const {
  std::string out(kind_text(kind));
  if (!url.empty()) out += " for url (" + url + ")";
  if (show_detail) out += ": " + detail;
  return out;
}

void log_detail(const HttpError& error) {
  std::string line = error.message();
  if (!error.show_detail && !error.detail.empty()) line += ": " + error.detail;
  std::fprintf(stderr, "%s %s\n", config::kLogPrefix.data(), line.c_str());
}

HttpErrorKind classify_curl_failure(int code, FailurePhase phase) noexcept {
  switch (static_cast<CURLcode>(code)) {
    // The request could not even be made.
    case CURLE_URL_MALFORMAT:
    case CURLE_NOT_BUILT_IN:
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_UNKNOWN_OPTION:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return HttpErrorKind::builder;
    case CURLE_TOO_MANY_REDIRECTS:  // redirects are followed by the client, but to be complete
      return HttpErrorKind::redirect;
    case CURLE_BAD_CONTENT_ENCODING:
      return HttpErrorKind::decode;
    default:
      break;
  }
  // Everything else is the network or the peer: before the final head it is the request that
  // failed, after it the body (timeouts, resets, short bodies alike).
  return phase.head_received ? HttpErrorKind::body : HttpErrorKind::request;
}

}  // namespace qm::net
