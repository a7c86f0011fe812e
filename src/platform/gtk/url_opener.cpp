#include "platform/gtk/url_opener.h"

#include <gio/gio.h>

#include "platform/gtk/glib_ptr.h"
#include "platform/url_policy.h"

namespace quillmere::platform::gtk {

void open_with_default_handler(const std::string& url) {
  if (!is_openable_url(url)) return;
  // The synchronous launch may wait on the lookup, a portal or the handler's D-Bus activation, all on the
  // event loop's thread; the asynchronous one never blocks it.
  g_app_info_launch_default_for_uri_async(
      url.c_str(), nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        GError* raw_error = nullptr;
        g_app_info_launch_default_for_uri_finish(result, &raw_error);
        GErrorPtr ignored(raw_error);
      },
      nullptr);
}

}  // namespace quillmere::platform::gtk
