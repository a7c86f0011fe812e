#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace quillmere::platform::gtk {

// The desktop application on GTK 3 and WebKitGTK: one web context serving the page from the asset table,
// the windows, the tray icon and the event loop.
class DesktopApplication final : public Application {
 public:
  // Opens the display; fails with the reason when there is none.
  static Result<std::unique_ptr<DesktopApplication>, std::string> create(Options options);
  ~DesktopApplication() override;

  Window* find_window(std::string_view label) override;
  Result<void, std::string> add_tray(TrayConfig config) override;
  bool tray_is_shown() const override;
  void exit(int status) override;
  void set_default_window_icon(const TrayIconImage& icon) override;
  void create_window(const WindowConfig& config, PageCallHandler on_call) override;
  void send_to_pages(std::string_view event, const std::string& payload_json) override;
  int run(std::function<void()> when_ready) override;

 private:
  struct Impl;
  explicit DesktopApplication(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillmere::platform::gtk
