// The floor the launcher window is measured against: one GTK window with one WebKitWebView showing the
// page from the asset table linked in, through the same quillmere:// scheme, and nothing else: no
// bridge, no tray, no stored website data of its own. The page's console reaches the terminal, which
// is how run.sh learns when the page painted. Closing the window ends the program.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "assets/asset_table.h"

namespace {

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = quillmere::lookup_asset(path ? path : "");
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* bytes = new std::string(std::move(asset->bytes));
  GBytes* body = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  std::string content_type(asset->content_type);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(body)), content_type.c_str());
  g_object_unref(stream);
  g_bytes_unref(body);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "quillmere", &serve_asset, nullptr, nullptr);
  // Without these the page's module scripts, which are loaded in CORS mode, would be refused.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "quillmere");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "quillmere");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), kWindowWidth, kWindowHeight);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* view = webkit_web_view_new_with_context(context);
  webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                              TRUE);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "quillmere://localhost/");
  gtk_widget_show_all(window);

  gtk_main();
  return 0;
}
