/*
 * Serves a custom URI scheme. Each WebKit request's URI, method and headers are copied into a
 * BuiltinRequest and passed to the registered handler. Its BuiltinResponse becomes a WebKit
 * response with status, content type, headers and an in-memory body. A second scheme answers every
 * request with a cancellation error, so navigations rewritten to it end without a page.
 * Registering the built-in scheme also marks it secure and CORS-enabled for the context.
 */
#include "shell/gtk/builtin_scheme.hpp"

namespace qm::shell::gtk {

namespace {

void serve_builtin(WebKitURISchemeRequest* request, gpointer data) {
  auto* handler = static_cast<BuiltinHandler*>(data);
  BuiltinRequest req;
  req.uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // WebKit can report no method; such a request is treated as a GET.
  req.method = method ? method : "GET";
  if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, h);
    const char *name, *value;
    while (soup_message_headers_iter_next(&it, &name, &value))
      req.headers.emplace_back(name, value);
  }
  // An empty handler still produces a response: the default-constructed one.
  BuiltinResponse res = *handler ? (*handler)(req) : BuiltinResponse{};

  g_autoptr(GBytes) bytes = g_bytes_new(res.body.data(), res.body.size());
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(res.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(res.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, res.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [k, v] : res.headers) soup_message_headers_append(headers, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
}

void fail_refused(WebKitURISchemeRequest* request, gpointer) {
  g_autoptr(GError) error = g_error_new_literal(
      WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, "navigation refused");
  webkit_uri_scheme_request_finish_error(request, error);
}

}  // namespace

void register_builtin_scheme(WebKitWebContext* context, const char* scheme,
                             BuiltinHandler* handler) {
  // No destroy notify is given, so the context never frees the handler, which must stay valid for
  // as long as the scheme can be requested.
  webkit_web_context_register_uri_scheme(context, scheme, serve_builtin, handler, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

void register_refused_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kRefusedScheme, fail_refused, nullptr, nullptr);
}

}  // namespace qm::shell::gtk
