/*
 * Registers the "quillmere" URI scheme on a WebKit web context and answers each request on it from
 * the built-in asset table. serve_asset looks up the request's path, then either fails the request
 * with a not-found GIO error or streams the asset's bytes under its content type.
 */
#include "lib/platform/gtk/gtk_scheme_handler.h"

#include <string>
#include <string_view>

#include "lib/assets/asset_table.h"
#include "lib/platform/gtk/glib_ptr.h"

namespace quillmere::platform::gtk {
namespace {

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  // A request without a path is looked up as the empty path.
  std::string_view path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "";
  auto asset = lookup_asset(path);
  if (!asset) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  // The GBytes takes over this heap string, and its free function deletes it when the body's last
  // reference drops, possibly after this function returns.
  auto* bytes = new std::string(std::move(asset->bytes));
  GBytesPtr body(g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                            [](gpointer data) { delete static_cast<std::string*>(data); }, bytes));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body.get()));
  std::string content_type(asset->content_type);
  webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(g_bytes_get_size(body.get())),
                                   content_type.c_str());
}

}  // namespace

void serve_page_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, "quillmere", &serve_asset, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "quillmere");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "quillmere");
}

}  // namespace quillmere::platform::gtk
