/*
 * Registers the quillmere scheme on a web context and answers each request from the asset table.
 * The request path is looked up; a hit is served with status 200 and the asset's content type, a
 * miss with an empty text/plain 404. Both go through finish(), so every response gets the policy
 * header.
 */
#include "platform/gtk/page_scheme.h"

#include <string>
#include <string_view>

#include "assets/asset_table.h"
#include "platform/gtk/glib_ptr.h"

namespace quillmere::platform::gtk {
namespace {

// Every answer carries the page's policy, an error included: a document that came without one would run
// unrestricted.
void finish(WebKitURISchemeRequest* request, GBytes* body, guint status, const char* content_type) {
  // The stream keeps its own reference on `body`, so the caller may drop its handle once finish()
  // returns.
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  const std::string policy(content_security_policy());
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  // A request without a path is looked up as the empty path.
  std::string_view path =
      webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "";
  auto asset = lookup_asset(path);
  if (!asset) {
    // Static bytes have nothing to free.
    GBytesPtr empty(g_bytes_new_static("", 0));
    finish(request, empty.get(), SOUP_STATUS_NOT_FOUND, "text/plain");
    return;
  }
  // The asset's bytes move onto the heap so the GBytes can point at them without a copy; the free
  // function deletes the string once the last reference goes.
  auto* bytes = new std::string(std::move(asset->bytes));
  GBytesPtr body(g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, bytes));
  // c_str() needs a std::string holding the content type.
  std::string content_type(asset->content_type);
  finish(request, body.get(), SOUP_STATUS_OK, content_type.c_str());
}

}  // namespace

void serve_page_scheme(WebKitWebContext* context) {
  // No user data or destroy notify: serve_asset needs nothing beyond the request.
  webkit_web_context_register_uri_scheme(context, "quillmere", &serve_asset, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "quillmere");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "quillmere");
}

}  // namespace quillmere::platform::gtk
