#include "platform/gtk/web_window.h"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include <string_view>
#include <utility>

#include "core/json_text.h"
#include "platform/gtk/bridge_script.h"
#include "platform/gtk/folder_chooser.h"
#include "platform/gtk/glib_ptr.h"
#include "platform/gtk/gpu_rendering.h"
#include "platform/gtk/page_responder.h"
#include "platform/gtk/url_opener.h"
#include "platform/gtk/window_chrome.h"
#include "platform/page_channel.h"
#include "platform/url_policy.h"

namespace quillmere::platform::gtk {
namespace {

constexpr const char* kPageOnly[] = {"quillmere://localhost/*", nullptr};

// Accelerated compositing re-composites the whole window on every change of the page. On a GPU that is
// cheap; without one Mesa does it on the CPU, at a cost of both cores for an animated page, while WebKit's
// own painting redraws only what changed. WebKit's environment switches, when set, decide instead.
void choose_compositing(WebKitSettings* settings) {
  if (g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE") || g_getenv("WEBKIT_FORCE_COMPOSITING_MODE")) return;
  const char* software_gl = g_getenv("LIBGL_ALWAYS_SOFTWARE");
  bool gpu = gpu_rendering_available() && !(software_gl && *software_gl && std::string_view(software_gl) != "0");
  if (!gpu) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace

WebWindow::WebWindow(const WindowConfig& config, WebKitWebContext* context, const Options& options,
                     std::string bridge_key, PageCallHandler on_call)
    : label_(config.label), bridge_key_(std::move(bridge_key)), on_call_(std::move(on_call)) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, config.title.c_str());
  gtk_window_set_default_size(window_, config.width, config.height);
  GdkGeometry limits{};
  limits.min_width = config.min_width;
  limits.min_height = config.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &limits, GDK_HINT_MIN_SIZE);
  remove_title_bar(window_);

  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  std::string bridge = "(" + std::string(kBridgeScript) + ")(" + to_json_string(bridge_key_) + ");";
  WebKitUserScript* script = webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kPageOnly, nullptr);
  webkit_user_content_manager_add_script(content.get(), script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler(content.get(), "quillmere");
  g_signal_connect(content.get(), "script-message-received::quillmere", G_CALLBACK(&WebWindow::on_page_message), this);

  view_ =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content.get(),
#ifdef QUILLMERE_WEBDRIVER
                                   // WebKit hands an automation session only a view made for it.
                                   "is-controlled-by-automation", webkit_web_context_is_automation_allowed(context),
#endif
                                   nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, options.console_to_stdout);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // No "Inspect Element" in the context menu: the inspector would show the bridge's key and run script in the page.
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  choose_compositing(settings);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebWindow::on_decide_policy), this);
  // A file or a link dropped onto the window must not replace the page; the page takes no drops.
  gtk_drag_dest_unset(GTK_WIDGET(view_));
  g_signal_connect(view_, "permission-request", G_CALLBACK(&WebWindow::on_permission_request), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&WebWindow::on_load_changed), this);

  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view_));
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), window_buttons(window_));
  gtk_container_add(GTK_CONTAINER(window_), overlay);
  g_signal_connect(window_, "delete-event", G_CALLBACK(&WebWindow::on_delete), this);

  webkit_web_view_load_uri(view_, config.start_uri.c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
}

bool WebWindow::show() {
  gtk_widget_show(GTK_WIDGET(window_));
  return true;
}

bool WebWindow::hide() {
  gtk_widget_hide(GTK_WIDGET(window_));
  return true;
}

bool WebWindow::focus() {
  gtk_window_present_with_time(window_, GDK_CURRENT_TIME);
  return true;
}

std::optional<bool> WebWindow::is_visible() const { return gtk_widget_get_visible(GTK_WIDGET(window_)); }

void WebWindow::start_dragging() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  gint x = 0;
  gint y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
}

void WebWindow::toggle_maximize() {
  if (gtk_window_is_maximized(window_)) gtk_window_unmaximize(window_);
  else gtk_window_maximize(window_);
}

void WebWindow::open_url(const std::string& url) { open_with_default_handler(url); }

void WebWindow::choose_folder(const std::string& title, const std::filesystem::path& start,
                              std::function<void(std::optional<std::filesystem::path>)> chosen) {
  choose_folder_natively(window_, title, start, std::move(chosen));
}

void WebWindow::route_page(const std::string& path) {
  if (page_started_) {
    run_page_script(view_, page_event_script(kRouteEvent, nlohmann::json{{"path", path}}.dump()));
    return;
  }
  // Before the page's document begins, a script would run in the one before it and be lost.
  std::string uri = std::string(kPageOrigin) + path;
  webkit_web_view_load_uri(view_, uri.c_str());
}

void WebWindow::accept_activation(const ActivationTokens& tokens) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    const std::string& token = tokens.activation_token.empty() ? tokens.desktop_startup_id : tokens.activation_token;
    if (!token.empty()) gdk_wayland_display_set_startup_notification_id(display, token.c_str());
  }
#endif
#ifdef GDK_WINDOWING_X11
  // The id carries the time of the player's action, which lets the window manager give the window focus.
  if (GDK_IS_X11_DISPLAY(display) && !tokens.desktop_startup_id.empty()) {
    gdk_x11_display_set_startup_notification_id(display, tokens.desktop_startup_id.c_str());
  }
#endif
}

bool WebWindow::is_maximized() const { return gtk_window_is_maximized(window_); }

bool WebWindow::is_minimized() const {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
  return surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

bool WebWindow::is_fullscreen() const {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
  return surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

bool WebWindow::is_focused() const { return gtk_window_is_active(window_); }

bool WebWindow::is_resizable() const { return gtk_window_get_resizable(window_); }

std::string WebWindow::title() const { return gtk_window_get_title(window_); }

int WebWindow::scale_factor() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }

Window::Size WebWindow::inner_size() const {
  int width = 0;
  int height = 0;
  gtk_window_get_size(window_, &width, &height);
  int scale = scale_factor();
  return {width * scale, height * scale};
}

void WebWindow::send_to_page(const std::string& script) { run_page_script(view_, script); }

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  return window->close_handler_ && window->close_handler_() ? TRUE : FALSE;
}

void WebWindow::on_page_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  // Every frame of the page can post here; only the top document's script knows the key.
  GCharsPtr text(jsc_value_to_string(webkit_javascript_result_get_js_value(message)));
  auto body = authenticate_bridge_message(text ? text.get() : "", window->bridge_key_);
  if (!body) return;
  auto page_message = parse_page_message(*body);
  if (!page_message) return;
  window->on_call_(*window, std::move(page_message->call),
                   std::make_shared<PageResponder>(window->view_, page_message->id));
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The window, and every frame in it, shows only the page's own documents: srcdoc, data:, blob: and
  // about: documents would be the page's origin or none, with whatever content they were made from.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && is_page_origin(uri)) return FALSE;
  // A new window, or a way out of the page that the player took, goes to the system's browser, with no way
  // back in. WebKit does not say which frame a navigation is for, so an address is handed on only when
  // WebKit counts the navigation as the player's action: a frame that loads one, or a timer, opens nothing.
  bool players_action =
      type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || webkit_navigation_action_is_user_gesture(action);
  if (uri && players_action) open_with_default_handler(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (event == WEBKIT_LOAD_STARTED) window->page_started_ = false;
  else if (event == WEBKIT_LOAD_COMMITTED) window->page_started_ = true;
}

gboolean WebWindow::on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  const char* uri = webkit_web_view_get_uri(view);
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request) && uri && is_page_origin(uri)) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

}  // namespace quillmere::platform::gtk
