#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/dispatcher.h"
#include "platform/platform.h"

namespace quillmere::platform::gtk {

struct WindowConfig {
  std::string label;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  std::string start_uri;
};

struct ShellOptions {
  // Tests read the page's console on standard output; the launcher itself never writes a log.
  bool console_to_stdout = false;
#ifdef QUILLMERE_WEBDRIVER
  // The label of the window whose view WebKitWebDriver may drive; empty refuses automation.
  std::string automated_window;
#endif
};

// The desktop application on GTK 3 and WebKitGTK: one web context serving the page from the asset table,
// the windows, the tray icon and the event loop.
class DesktopApplication final : public Application {
 public:
  // Opens the display; fails with the reason when there is none.
  static Result<std::unique_ptr<DesktopApplication>, std::string> create(ShellOptions options);
  ~DesktopApplication() override;

  Window* find_window(std::string_view label) override;
  Result<void, std::string> add_tray(TrayConfig config) override;
  bool tray_is_shown() const override;
  void exit(int status) override;

  // The icon of every window that has none of its own.
  void set_default_window_icon(const TrayIconImage& icon);
  void create_window(const WindowConfig& config, std::shared_ptr<AppHandle> app);
  // Sends an event to every page; callable from any thread.
  void emit(std::string_view event, const std::string& payload_json);
  // Runs the event loop until exit(); `when_ready` runs once the loop is running.
  int run(std::function<void()> when_ready);

 private:
  struct Impl;
  explicit DesktopApplication(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillmere::platform::gtk
