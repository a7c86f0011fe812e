#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace quillmere::platform::gtk {

// One native window holding one web view that shows the page, and the page's way into native code.
class WebWindow final : public Window {
 public:
  // Only messages that start with `bridge_key` reach `on_call`; the page's top document alone is given it.
  WebWindow(const WindowConfig& config, WebKitWebContext* context, const Options& options, std::string bridge_key,
            PageCallHandler on_call);
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  const std::string& label() const override { return label_; }
  bool show() override;
  bool hide() override;
  bool focus() override;
  std::optional<bool> is_visible() const override;
  void on_close_requested(std::function<bool()> handler) override { close_handler_ = std::move(handler); }

  void start_dragging() override;
  void toggle_maximize() override;
  void open_url(const std::string& url) override;
  void route_page(const std::string& path) override;
  void accept_activation(const ActivationTokens& tokens) override;
  void choose_folder(const std::string& title, const std::filesystem::path& start,
                     std::function<void(std::optional<std::filesystem::path>)> chosen) override;
  bool is_maximized() const override;
  bool is_minimized() const override;
  bool is_fullscreen() const override;
  bool is_focused() const override;
  bool is_resizable() const override;
  std::string title() const override;
  int scale_factor() const override;
  Size inner_size() const override;

  // Runs `script` in the page; only on the event loop.
  void send_to_page(const std::string& script);
#ifdef QUILLMERE_WEBDRIVER
  WebKitWebView* web_view() const { return view_; }
#endif

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_page_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer);
  static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

  std::string label_;
  std::string bridge_key_;
  PageCallHandler on_call_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::function<bool()> close_handler_;
  // Whether the page's document has begun, bridge and all, so that a script sent now reaches it.
  bool page_started_ = false;
};

}  // namespace quillmere::platform::gtk
