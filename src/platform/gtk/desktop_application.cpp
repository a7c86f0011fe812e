#include "platform/gtk/desktop_application.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <vector>

#ifdef QUILLMERE_WEBDRIVER
#include "platform/gtk/automation.h"
#endif
#include "core/app_id.h"
#include "core/data_directory.h"
#include "core/json_text.h"
#include "platform/gtk/event_loop.h"
#include "platform/gtk/glib_ptr.h"
#include "platform/gtk/page_responder.h"
#include "platform/gtk/page_scheme.h"
#include "platform/gtk/status_notifier_tray.h"
#include "platform/gtk/web_window.h"
#include "platform/page_channel.h"
#include "platform/url_policy.h"

namespace quillmere::platform::gtk {
namespace {

GdkPixbuf* pixbuf_from(const TrayIconImage& image) {
  auto* pixels = new std::vector<std::uint8_t>(image.rgba);
  return gdk_pixbuf_new_from_data(
      pixels->data(), GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4,
      [](guchar*, gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, pixels);
}

// The page asks for desktop notifications as it starts, before any click, and WebKit refuses to ask without
// one: the page's own origin starts with the grant that the shell gives it on request anyway.
void grant_page_notifications(WebKitWebContext* context, gpointer) {
  std::string page = std::string(kPageOrigin) + "/";
  GList* allowed = g_list_prepend(nullptr, webkit_security_origin_new_for_uri(page.c_str()));
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

}  // namespace

struct DesktopApplication::Impl {
  Options options;
  std::string bridge_key;
  GObjectPtr<WebKitWebContext> context;
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows;
  std::unique_ptr<Tray> tray;
  int exit_status = 0;
};

DesktopApplication::DesktopApplication(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DesktopApplication::~DesktopApplication() = default;

Result<std::unique_ptr<DesktopApplication>, std::string> DesktopApplication::create(Options options) {
#ifndef QUILLMERE_WEBDRIVER
  // WebKit reads these once, as it starts, and would then open a port that runs script in the page and hands out
  // its injected bridge, key included, to any local process: a player's launcher serves no inspector.
  g_unsetenv("WEBKIT_INSPECTOR_SERVER");
  g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
#endif
  // A desktop ties the window to its entry, com.quillmere.launcher.desktop, by the window's X11 class or Wayland
  // app id. GTK takes both from the program's name; the X11 class only after start-up, which would capitalise it.
  const std::string application_id(kApplicationIdentifier);
  g_set_prgname(application_id.c_str());
  g_set_application_name(std::string(kProductName).c_str());
  if (!gtk_init_check(nullptr, nullptr)) return Failure{std::string("cannot open the display")};
  gdk_set_program_class(application_id.c_str());

  auto bridge_key = generate_bridge_key();
  if (!bridge_key) return Failure{std::move(bridge_key).error()};

  auto impl = std::make_unique<Impl>();
  impl->options = options;
  impl->bridge_key = std::move(bridge_key).value();
  // The page's local storage and cookies live beside the game files, so they survive restarts; what WebKit
  // only caches goes where the desktop keeps caches, which may be cleared at any time.
  GObjectPtr<WebKitWebsiteDataManager> data;
  auto data_directory = resolve_app_data_dir();
  auto cache_directory = resolve_app_cache_dir();
  if (data_directory && cache_directory) {
    std::string base = (*data_directory / "webview").string();
    std::string cache = cache_directory->string();
    data.reset(webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                               cache.c_str(), nullptr));
    // WebKit keeps cookies in memory only unless told where to store them.
    std::string cookies = (*data_directory / "webview" / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data.get()),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  } else {
    data.reset(webkit_website_data_manager_new_ephemeral());
  }
  impl->context.reset(webkit_web_context_new_with_website_data_manager(data.get()));
  serve_page_scheme(impl->context.get());
  g_signal_connect(impl->context.get(), "initialize-notification-permissions", G_CALLBACK(&grant_page_notifications),
                   nullptr);
#ifdef QUILLMERE_WEBDRIVER
  if (!options.automated_window.empty()) {
    accept_automation(impl->context.get(), [impl = impl.get()]() -> WebKitWebView* {
      auto window = impl->windows.find(impl->options.automated_window);
      return window == impl->windows.end() ? nullptr : window->second->web_view();
    });
  }
#endif
  return std::unique_ptr<DesktopApplication>(new DesktopApplication(std::move(impl)));
}

Window* DesktopApplication::find_window(std::string_view label) {
  auto it = impl_->windows.find(label);
  return it == impl_->windows.end() ? nullptr : it->second.get();
}

Result<void, std::string> DesktopApplication::add_tray(TrayConfig config) {
  auto tray = create_status_notifier_tray(std::move(config));
  if (!tray) return Failure{std::move(tray).error()};
  impl_->tray = std::move(tray).value();
  return {};
}

bool DesktopApplication::tray_is_shown() const { return impl_->tray && impl_->tray->is_shown(); }

void DesktopApplication::exit(int status) {
  impl_->exit_status = status;
  // Tasks run on until the process ends; their late answers and events have no window left to go to.
  drop_posted_work();
  // Leaving from an idle callback lets the handler that asked (a tray menu click over D-Bus) answer first.
  g_idle_add(
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

void DesktopApplication::set_default_window_icon(const TrayIconImage& icon) {
  GObjectPtr<GdkPixbuf> pixbuf(pixbuf_from(icon));
  gtk_window_set_default_icon(pixbuf.get());
}

void DesktopApplication::create_window(const WindowConfig& config, PageCallHandler on_call) {
  impl_->windows[config.label] =
      std::make_unique<WebWindow>(config, impl_->context.get(), impl_->options, impl_->bridge_key, std::move(on_call));
}

void DesktopApplication::send_to_pages(std::string_view event, const std::string& payload_json) {
  std::string script = page_event_script(event, payload_json);
  for (auto& [label, window] : impl_->windows) window->send_to_page(script);
}

int DesktopApplication::run(std::function<void()> when_ready) {
  auto* ready = new std::function<void()>(std::move(when_ready));
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      ready, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  gtk_main();
  if (GObjectPtr<GDBusConnection> bus{g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)}) {
    g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
  }
  return impl_->exit_status;
}

}  // namespace quillmere::platform::gtk

namespace quillmere::platform {

Result<std::unique_ptr<Application>, std::string> create_application(Options options) {
  auto application = gtk::DesktopApplication::create(options);
  if (!application) return Failure{std::move(application).error()};
  return std::unique_ptr<Application>(std::move(application).value());
}

}  // namespace quillmere::platform
