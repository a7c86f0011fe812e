/*
 * Hosts the page in GTK windows: each WebWindow holds one WebKit view that loads pages from the
 * quillmere scheme, which serve_asset answers from the asset table, and injects the bridge script.
 * Messages from the page are checked against the page origin, parsed into bridge calls and routed,
 * and PageResponder posts each answer back as a script on the event loop. GtkApplication owns the
 * shared web context, the windows keyed by label and the tray. run queues the ready callback and
 * then blocks in gtk_main until exit is called.
 */
#include "lib/platform/gtk/gtk_application.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <vector>

#include "lib/assets/asset_table.h"
#include "lib/bridge.h"
#include "lib/permissions.h"
#include "lib/platform/gtk/bridge_script.h"
#include "lib/platform/gtk/status_notifier_tray.h"
#include "patcher/locations.h"
#include "patcher/records.h"

namespace quillmere::platform::gtk {
namespace {

// Releases one reference on destruction; a null pointer is skipped, so empty or reset pointers are
// fine.
template <class T>
struct GObjectDeleter {
  void operator()(T* object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

// Runs `work` on the event loop's thread, in order of arrival, from any thread.
void post_to_event_loop(std::function<void()> work) {
  // Heap copy because GLib carries only a gpointer; the destroy notify deletes it once the source
  // has run or been removed.
  auto* task = new std::function<void()>(std::move(work));
  // With a null context this targets the default context: the work runs at once if the calling
  // thread owns that context, otherwise it is queued as an idle source.
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Fire and forget: with no cancellable and no callback, the script's result and any script error
// are dropped.
void run_script(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

bool open_with_default_handler(const std::string& url) {
  // A URL that is_openable_url refuses returns false without launching anything.
  if (!is_openable_url(url)) return false;
  GError* error = nullptr;
  bool opened = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
  // The error is only freed; the caller learns nothing beyond the returned flag.
  if (error) g_error_free(error);
  return opened;
}

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  // A null path from WebKit is looked up as an empty string.
  std::string_view path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "";
  auto asset = lookup_asset(path);
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The asset's bytes move into a heap string that the GBytes owns; its free function deletes the
  // string once the last reference to body is dropped.
  auto* bytes = new std::string(std::move(asset->bytes));
  GBytes* body = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                            [](gpointer data) { delete static_cast<std::string*>(data); }, bytes);
  // The stream takes its own reference to body, so dropping ours below leaves the data alive while
  // WebKit reads it.
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
  std::string content_type(asset->content_type);
  webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(g_bytes_get_size(body)),
                                   content_type.c_str());
  g_bytes_unref(body);
}

// Copies the RGBA bytes into a vector that the pixbuf owns and deletes through its destroy
// callback; the rowstride is four bytes per pixel, so a 32-pixel-wide icon has 128-byte rows, and
// rgba must hold width times height times four bytes.
GdkPixbuf* pixbuf_from(const TrayIconImage& image) {
  auto* pixels = new std::vector<std::uint8_t>(image.rgba);
  return gdk_pixbuf_new_from_data(pixels->data(), GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height,
                                  image.width * 4,
                                  [](guchar*, gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); },
                                  pixels);
}

}  // namespace

// One native window holding one web view that shows the page.
class WebWindow final : public Window, public ShellFacilities {
 public:
  WebWindow(const WindowConfig& config, WebKitWebContext* context, const ShellOptions& options,
            std::shared_ptr<AppHandle> app)
      : label_(config.label), app_(std::move(app)) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, config.title.c_str());
    gtk_window_set_default_size(window_, config.width, config.height);
    // Only the minimum size is hinted; the window has no maximum.
    GdkGeometry limits{};
    limits.min_width = config.min_width;
    limits.min_height = config.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &limits, GDK_HINT_MIN_SIZE);
    if (config.icon) {
      // The window keeps its own reference to the icon; this pointer drops the creating reference
      // at the end of the block.
      GObjectPtr<GdkPixbuf> icon(pixbuf_from(*config.icon));
      gtk_window_set_icon(window_, icon.get());
    }

    // The page draws its own title bar up to the window's top edge; the window keeps its native close,
    // minimise and maximise buttons, drawn over the page's top-left corner where the page leaves room.
    apply_window_style();
    gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(window_)), "quillmere-window");
    // A zero-height custom title bar takes the place of GTK's own, leaving the page free to draw
    // up to the top edge.
    GtkWidget* no_title_bar = gtk_event_box_new();
    gtk_widget_set_size_request(no_title_bar, -1, 0);
    gtk_window_set_titlebar(window_, no_title_bar);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The bridge script runs at document start, in the top frame only, and only on URLs that match
    // the kPageOnly list.
    WebKitUserScript* script =
        webkit_user_script_new(kBridgeScript.data(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kPageOnly, nullptr);
    webkit_user_content_manager_add_script(content, script);
    // The content manager keeps its own reference to the script.
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler(content, "quillmere");
    // The raw this pointer is the signal's user data, so the handler assumes the WebWindow is
    // still alive when a message arrives.
    g_signal_connect(content, "script-message-received::quillmere", G_CALLBACK(&WebWindow::on_page_message), this);

    view_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    // The view now holds the content manager, so the creating reference is dropped.
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, options.console_to_stdout);
    // Scripts cannot open windows on their own; requested new windows reach on_decide_policy
    // instead.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebWindow::on_decide_policy), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(&WebWindow::on_permission_request), this);

    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view_));
    // The overlay draws the window buttons above the view's top-left corner.
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), window_buttons());
    gtk_container_add(GTK_CONTAINER(window_), overlay);
    g_signal_connect(window_, "delete-event", G_CALLBACK(&WebWindow::on_delete), this);

    // The first page loads from the configured start URI before the window is shown.
    webkit_web_view_load_uri(view_, config.start_uri.c_str());
    gtk_widget_show_all(GTK_WIDGET(window_));
  }

  const std::string& label() const override { return label_; }

  bool show() override {
    gtk_widget_show(GTK_WIDGET(window_));
    return true;
  }
  bool hide() override {
    gtk_widget_hide(GTK_WIDGET(window_));
    return true;
  }
  bool focus() override {
    gtk_window_present_with_time(window_, GDK_CURRENT_TIME);
    return true;
  }
  std::optional<bool> is_visible() const override { return gtk_widget_get_visible(GTK_WIDGET(window_)); }
  void on_close_requested(std::function<bool()> handler) override { close_handler_ = std::move(handler); }

  // Begins a move drag with the primary button at the pointer's current position on the display's
  // default seat, letting the page start a drag from its own title bar.
  void start_dragging() override {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    gint x = 0;
    gint y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
  }
  void toggle_maximize() override {
    if (gtk_window_is_maximized(window_)) gtk_window_unmaximize(window_);
    else gtk_window_maximize(window_);
  }
  bool open_url(const std::string& url) override { return open_with_default_handler(url); }

  // Answers the page's window questions as JSON values; any command not listed gives nullopt.
  std::optional<nlohmann::json> query(std::string_view command) override {
    if (command == "window:is_visible") return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window_)));
    if (command == "window:is_maximized") return static_cast<bool>(gtk_window_is_maximized(window_));
    if (command == "window:is_focused") return static_cast<bool>(gtk_window_is_active(window_));
    // Both answer with the resizable flag, since a window that cannot be resized is not maximised
    // either.
    if (command == "window:is_resizable" || command == "window:is_maximizable") {
      return static_cast<bool>(gtk_window_get_resizable(window_));
    }
    if (command == "window:is_minimized") {
      GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
      // Before the window is realised there is no GdkWindow, so the answer is false.
      return surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED) != 0;
    }
    if (command == "window:is_decorated" || command == "window:is_minimizable" || command == "window:is_closable" ||
        command == "window:is_enabled") {
      return true;
    }
    if (command == "window:is_fullscreen") {
      GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
      return surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    }
    if (command == "window:title") return std::string(gtk_window_get_title(window_));
    if (command == "window:scale_factor") return gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    // GTK reports the size in logical pixels; multiplying by the scale factor gives device pixels,
    // so 800 by 600 at scale 2 becomes 1600 by 1200.
    if (command == "window:inner_size") {
      int width = 0;
      int height = 0;
      gtk_window_get_size(window_, &width, &height);
      int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
      return nlohmann::json{{"width", width * scale}, {"height", height * scale}};
    }
    return std::nullopt;
  }

  // Runs the script directly on the view, so it belongs on the event loop thread, as in emit's
  // posted work.
  void send_to_page(const std::string& script) { run_script(view_, script); }

 private:
  // Null-terminated allow list of URL patterns for the injected bridge script.
  static constexpr const char* kPageOnly[] = {"quillmere://localhost/*", nullptr};

  // The window's own parts in the page's colours, so that the native buttons sit on the page's title bar.
  static void apply_window_style() {
    static constexpr const char* kStyle =
        ".quillmere-window, .quillmere-window decoration { background-color: #0b0d12; }"
        ".quillmere-window decoration { border: none; }"
        ".quillmere-window-buttons { background: transparent; }"
        ".quillmere-window-buttons button.titlebutton {"
        "  min-width: 18px; min-height: 18px; padding: 0; margin-right: 5px; border: none;"
        "  border-radius: 50%; background: #1c2029; box-shadow: none; color: #9aa0ad; }"
        ".quillmere-window-buttons button.titlebutton:hover { background: #2a303d; color: #e7e9ee; }";
    // The provider is added to the default screen, so one registration styles every window; later
    // calls return at once.
    static bool applied = false;
    if (applied) return;
    applied = true;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, kStyle, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen holds the provider, so the local reference is dropped.
    g_object_unref(provider);
  }

  // Builds a box of three round buttons, placed 10 pixels from the left and 7 from the top, over
  // the page's title bar.
  GtkWidget* window_buttons() {
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_style_context_add_class(gtk_widget_get_style_context(buttons), "quillmere-window-buttons");
    gtk_widget_set_halign(buttons, GTK_ALIGN_START);
    gtk_widget_set_valign(buttons, GTK_ALIGN_START);
    gtk_widget_set_margin_start(buttons, 10);
    gtk_widget_set_margin_top(buttons, 7);
    struct WindowButton {
      const char* icon;
      void (*action)(GtkWindow*);
    };
    // Captureless lambdas, so each converts to the plain function pointer the table stores.
    const WindowButton button_kinds[] = {
        {"window-close-symbolic", [](GtkWindow* window) { gtk_window_close(window); }},
        {"window-minimize-symbolic", [](GtkWindow* window) { gtk_window_iconify(window); }},
        {"window-maximize-symbolic",
         [](GtkWindow* window) {
           if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
           else gtk_window_maximize(window);
         }},
    };
    for (const WindowButton& window_button : button_kinds) {
      GtkWidget* button = gtk_button_new_from_icon_name(window_button.icon, GTK_ICON_SIZE_MENU);
      // Three buttons must fit the 76-pixel slot that the page leaves free in its title bar.
      gtk_image_set_pixel_size(GTK_IMAGE(gtk_button_get_image(GTK_BUTTON(button))), 10);
      gtk_style_context_add_class(gtk_widget_get_style_context(button), "titlebutton");
      // Clicking a button does not take keyboard focus from the page.
      gtk_widget_set_can_focus(button, FALSE);
      // The clicked callback's user data is already the window, so each button carries its own
      // action as object data, read back in the handler.
      g_object_set_data(G_OBJECT(button), "quillmere-action", reinterpret_cast<gpointer>(window_button.action));
      g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* clicked, gpointer window) {
                         auto action = reinterpret_cast<void (*)(GtkWindow*)>(
                             g_object_get_data(G_OBJECT(clicked), "quillmere-action"));
                         action(GTK_WINDOW(window));
                       }),
                       window_);
      gtk_box_pack_start(GTK_BOX(buttons), button, FALSE, FALSE, 0);
    }
    return buttons;
  }

  // Returning TRUE keeps the window open; with no handler, or one that returns false, GTK goes on
  // to destroy it.
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    return window->close_handler_ && window->close_handler_() ? TRUE : FALSE;
  }

  // Ignores messages unless the view currently shows the page origin, so a page navigated
  // elsewhere cannot issue bridge calls.
  static void on_page_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    const char* uri = webkit_web_view_get_uri(window->view_);
    if (!uri || !is_page_origin(uri)) return;
    char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(message));
    // A null string from JavaScriptCore is parsed as empty; anything that does not parse is
    // dropped without an answer.
    auto call = parse_bridge_call(text ? text : "");
    g_free(text);
    if (!call) return;
    // The id is copied first because the call itself is moved into route_bridge_call.
    std::string id = call->id;
    route_bridge_call(std::move(*call), window->label_, window->app_, *window,
                      std::make_shared<PageResponder>(window->view_, std::move(id)));
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
    // Returning FALSE leaves every other decision to WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A new window never opens inside the launcher: the system's browser shows it, with no way back in.
    if (uri) open_with_default_handler(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // Only notification requests from the page origin are allowed; every other request is denied,
  // and TRUE marks the request as handled.
  static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
    const char* uri = webkit_web_view_get_uri(view);
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request) && uri && is_page_origin(uri)) {
      webkit_permission_request_allow(request);
    } else {
      webkit_permission_request_deny(request);
    }
    return TRUE;
  }

  // Carries one answer back to the page that asked, on the event loop, whichever thread answers.
  class PageResponder final : public Responder {
   public:
    // Holds a reference to the view so it stays valid while answers come from any thread.
    PageResponder(WebKitWebView* view, std::string id)
        : view_(WEBKIT_WEB_VIEW(g_object_ref(view))), id_(std::move(id)) {}
    ~PageResponder() override {
      WebKitWebView* view = view_;
      // The last reference may go on a pool thread, so the unref is posted to the event loop.
      post_to_event_loop([view] { g_object_unref(view); });
    }
    void resolve(std::string json) override { answer(true, std::move(json)); }
    void reject(std::string json) override { answer(false, std::move(json)); }

   private:
    void answer(bool ok, std::string json) {
      // The JSON is pasted in raw, so it must already be JSON text; the id is quoted. An id of 7
      // resolved with null gives reply("7",true,null).
      std::string script = "window.__QUILLMERE_NATIVE__&&window.__QUILLMERE_NATIVE__.reply(" + to_json_string(id_) +
                           "," + (ok ? "true" : "false") + "," + json + ")";
      // A separate reference per answer keeps the view alive until the posted script runs, even if
      // the responder is gone by then.
      WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_ref(view_));
      post_to_event_loop([view, script = std::move(script)] {
        run_script(view, script);
        g_object_unref(view);
      });
    }
    WebKitWebView* view_;
    std::string id_;
  };

  std::string label_;
  std::shared_ptr<AppHandle> app_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::function<bool()> close_handler_;
};

struct GtkApplication::Impl {
  ShellOptions options;
  GObjectPtr<WebKitWebContext> context;
  // The transparent comparator lets find look up a string_view label without building a string.
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows;
  std::unique_ptr<Tray> tray;
  // Set by exit and returned by run once the loop ends.
  int exit_status = 0;
};

GtkApplication::GtkApplication(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GtkApplication::~GtkApplication() = default;

Result<std::unique_ptr<GtkApplication>, std::string> GtkApplication::create(ShellOptions options) {
  // Fails when GTK cannot connect to a display.
  if (!gtk_init_check(nullptr, nullptr)) return Failure{std::string("cannot open the display")};

  auto impl = std::make_unique<Impl>();
  impl->options = options;
  // The page's local storage lives beside the game files, so it survives restarts.
  WebKitWebsiteDataManager* data = nullptr;
  // Persistent storage and cache under the app data directory; when that cannot be resolved, an
  // ephemeral manager keeps nothing between runs.
  if (auto directory = resolve_app_data_dir()) {
    std::string base = (*directory / "webview").string();
    std::string cache = (*directory / "webview-cache").string();
    data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                           cache.c_str(), nullptr);
  } else {
    data = webkit_website_data_manager_new_ephemeral();
  }
  impl->context.reset(webkit_web_context_new_with_website_data_manager(data));
  // The context holds the data manager, so the creating reference is dropped.
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(impl->context.get(), "quillmere", &serve_asset, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(impl->context.get());
  // Treating the scheme as secure and CORS-enabled lets its pages reach features WebKit limits to
  // secure origins.
  webkit_security_manager_register_uri_scheme_as_secure(security, "quillmere");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "quillmere");
  return std::unique_ptr<GtkApplication>(new GtkApplication(std::move(impl)));
}

// Returns nullptr for an unknown label.
Window* GtkApplication::find_window(std::string_view label) {
  auto it = impl_->windows.find(label);
  return it == impl_->windows.end() ? nullptr : it->second.get();
}

Result<void, std::string> GtkApplication::add_tray(TrayConfig config) {
  auto tray = create_status_notifier_tray(std::move(config));
  // On failure the previous tray, if any, stays in place and the error is moved out.
  if (!tray) return Failure{std::move(tray).error()};
  impl_->tray = std::move(tray).value();
  return {};
}

void GtkApplication::exit(int status) {
  impl_->exit_status = status;
  // Leaving from an idle callback lets the handler that asked (a tray menu click over D-Bus) answer first.
  g_idle_add(
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

// Assigning replaces any WebWindow already stored under the same label.
void GtkApplication::create_window(const WindowConfig& config, std::shared_ptr<AppHandle> app) {
  impl_->windows[config.label] =
      std::make_unique<WebWindow>(config, impl_->context.get(), impl_->options, std::move(app));
}

// Callable from any thread: the script is built here, and the windows are walked only on the event
// loop, so the map is read on that thread.
void GtkApplication::emit(std::string_view event, const std::string& payload_json) {
  std::string script = "window.__QUILLMERE_NATIVE__&&window.__QUILLMERE_NATIVE__.emit(" +
                       to_json_string(event) + "," + payload_json + ")";
  post_to_event_loop([this, script = std::move(script)] {
    for (auto& [label, window] : impl_->windows) window->send_to_page(script);
  });
}

// when_ready runs at high priority, so it runs first once the loop starts, ahead of
// default-priority work such as posted answers.
int GtkApplication::run(std::function<void()> when_ready) {
  auto* ready = new std::function<void()>(std::move(when_ready));
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      ready, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  gtk_main();
  // After the loop ends, flushing the session bus sends any queued D-Bus messages, such as the
  // tray's, before the process returns.
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
  return impl_->exit_status;
}

}  // namespace quillmere::platform::gtk
