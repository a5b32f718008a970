#pragma once
// Transport failures as pages see them: a fixed kind, then " for url (<url>)" when the request
// URL is known. libcurl's own explanation is kept beside it for diagnostics only.
#include <string>
#include <string_view>

namespace qm::net {

enum class HttpErrorKind {
  builder,   // the client or request could not be made (bad proxy, unsupported scheme)
  request,   // connecting, TLS, sending, or waiting for the response head failed
  redirect,  // a redirect could not be followed (too many, or to a refused scheme)
  body,      // the response body could not be read to its end
  decode,    // the body was read but is not what was expected (not JSON, bad encoding)
};

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::request;
  std::string url;           // empty when no request URL is known
  std::string detail;        // libcurl's text; shown to pages only with show_detail
  bool show_detail = false;  // the detail is what the page needs (an option libcurl refused)

  // "error sending request for url (https://example.com/)", then ": " and the detail when it
  // is shown
  std::string message() const;
};

std::string_view kind_text(HttpErrorKind kind) noexcept;

// Writes the page's text of error with libcurl's explanation to standard error, the one place
// the explanation is shown when pages do not get it.
void log_detail(const HttpError& error);

// Where in the exchange a libcurl failure happened, which decides its kind.
struct FailurePhase {
  bool head_received = false;  // the final response's head had fully arrived
};

// The one mapping from libcurl result codes to kinds. `code` is a CURLcode.
HttpErrorKind classify_curl_failure(int code, FailurePhase phase) noexcept;

}  // namespace qm::net
