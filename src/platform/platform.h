#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patcher/result.h"

// The desktop facilities the launcher needs, behind one interface so that each operating system gets
// its own layer (GTK 3 + WebKitGTK on Linux).
namespace quillmere::platform {

class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;
  // Each returns false when the window system refused; callers may ignore that.
  virtual bool show() = 0;
  virtual bool hide() = 0;
  virtual bool focus() = 0;
  // Empty when the window system cannot tell.
  virtual std::optional<bool> is_visible() const = 0;
  // Called when the user asks to close the window; returning true keeps it open.
  virtual void on_close_requested(std::function<bool()> handler) = 0;
};

// One tray-icon event, as the window system reports it.
struct TrayEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  enum class Button { Primary, Secondary, Middle };
  enum class ButtonState { Up, Down };
  Kind kind = Kind::Click;
  Button button = Button::Primary;
  ButtonState state = ButtonState::Up;
};

struct TrayMenuItem {
  std::string id;
  std::string text;
};

struct TrayIconImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, row by row
};

struct TrayConfig {
  std::string id;
  std::string tooltip;
  std::optional<TrayIconImage> icon;
  std::vector<TrayMenuItem> menu;
  bool menu_on_left_click = false;
  std::function<void(const std::string& item_id)> on_menu_item;
  std::function<void(const TrayEvent&)> on_event;
};

// Lives as long as the icon should stay in the tray.
class Tray {
 public:
  virtual ~Tray() = default;
  // Whether a tray host shows the icon now, so that the player can bring a hidden window back through it.
  virtual bool is_shown() const = 0;
};

// The running desktop application: its windows, its tray icon and its end.
class Application {
 public:
  virtual ~Application() = default;

  // Looked up afresh each time: nothing holds on to a window.
  virtual Window* find_window(std::string_view label) = 0;
  // The application keeps the tray icon until it ends.
  virtual Result<void, std::string> add_tray(TrayConfig config) = 0;
  // False while there is no tray icon or no tray host shows it.
  virtual bool tray_is_shown() const = 0;
  // Ends the event loop and the process with this status, without waiting for running tasks.
  virtual void exit(int status) = 0;
};

}  // namespace quillmere::platform
