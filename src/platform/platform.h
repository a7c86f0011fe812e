#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

// The desktop facilities the launcher needs, behind one interface so that each operating system gets
// its own layer (GTK 3 + WebKitGTK on Linux). Nothing here knows what the page asks for: the page's calls
// are handed up as they came, once the channel has made sure that the page's own top document sent them.
namespace quillmere::platform {

// The desktop's proof that the player started something just now, which a later start passes on so that the
// running launcher may come forward: XDG_ACTIVATION_TOKEN on Wayland, DESKTOP_STARTUP_ID on X11; each empty when
// not given.
struct ActivationTokens {
  std::string activation_token;
  std::string desktop_startup_id;
};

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

  // Moves the window with the pointer, as a drag on a title bar would.
  virtual void start_dragging() = 0;
  virtual void toggle_maximize() = 0;
  // Hands `url` to the desktop's default handler and returns at once; whether it opened is not reported.
  virtual void open_url(const std::string& url) = 0;
  // Has the page show `path` (one of its routes, "/reset?token=...") with its own router, without reloading it;
  // before the page is up, the page starts on `path` instead.
  virtual void route_page(const std::string& path) = 0;
  // Lets the next focus() raise the window in the name of the start that handed `tokens` over, where the window
  // system would otherwise only mark it as wanting attention.
  virtual void accept_activation(const ActivationTokens& tokens) = 0;
  // Asks the player for a folder with the desktop's own chooser, modal to this window, titled `title` and opened
  // at `start`; returns at once. `chosen` runs later on the event loop, with the folder's absolute path, or with
  // nothing when the player cancelled or chose something that is no local folder.
  virtual void choose_folder(const std::string& title, const std::filesystem::path& start,
                             std::function<void(std::optional<std::filesystem::path>)> chosen) = 0;

  virtual bool is_maximized() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_fullscreen() const = 0;
  virtual bool is_focused() const = 0;
  virtual bool is_resizable() const = 0;
  virtual std::string title() const = 0;
  // Device pixels per logical pixel.
  virtual int scale_factor() const = 0;
  struct Size {
    int width = 0;
    int height = 0;
  };
  // The size of the window's content, in device pixels.
  virtual Size inner_size() const = 0;
};

// Answers one call of a page exactly once, with compact JSON text, from any thread.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(std::string json) = 0;
  virtual void reject(std::string json) = 0;
};

// One call of a page: the command it names and its arguments, as the page sent them.
struct PageCall {
  std::string command;
  nlohmann::json arguments = nlohmann::json::object();
};

// Takes each call that the page's top document made in `caller`, on the event loop.
using PageCallHandler = std::function<void(Window& caller, PageCall call, std::shared_ptr<Responder> responder)>;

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

struct WindowConfig {
  std::string label;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  std::string start_uri;
};

struct Options {
  // Tests read the page's console on standard output; the launcher itself never writes a log.
  bool console_to_stdout = false;
#ifdef QUILLMERE_WEBDRIVER
  // The label of the window whose view WebKitWebDriver may drive; empty refuses automation.
  std::string automated_window;
#endif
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

  // The icon of every window that has none of its own.
  virtual void set_default_window_icon(const TrayIconImage& icon) = 0;
  // Opens a window showing the page at `config.start_uri`; the page's calls go to `on_call`.
  virtual void create_window(const WindowConfig& config, PageCallHandler on_call) = 0;
  // Hands an event to every page; only on the event loop.
  virtual void send_to_pages(std::string_view event, const std::string& payload_json) = 0;
  // Runs the event loop until exit(); `when_ready` runs once the loop is running.
  virtual int run(std::function<void()> when_ready) = 0;
};

// Opens the display; fails with the reason when there is none.
Result<std::unique_ptr<Application>, std::string> create_application(Options options);

// Queues `work` to run on the event loop's thread, in order of arrival; callable from any thread. It is
// never run in place, not even when the caller could take the loop over (its own thread, or a worker once
// the loop has stopped): windows and pages may only be touched by the loop while it runs.
void post_to_event_loop(std::function<void()> work);

// Queues `work` to run on the event loop's thread once `delay` has passed; callable from any thread.
void post_to_event_loop_after(std::chrono::milliseconds delay, std::function<void()> work);

// What a later start asks of the running launcher: to come forward and, with `uris`, to open them. The URIs come
// from another process and are to be checked as any outside input.
struct Activation {
  std::vector<std::string> uris;
  ActivationTokens tokens;
};

// This process's hold on the application's name on the D-Bus session bus. While it lives, every later
// start finds the name taken and asks this process to come forward instead of running beside it.
class InstanceClaim {
 public:
  virtual ~InstanceClaim() = default;
  // `handler` runs on the main context of the thread that claimed the name, once for each later start.
  virtual void on_activate(std::function<void(const Activation&)> handler) = 0;
};

// Another process holds the name and has been asked to come forward; this start has nothing more to do.
struct ActivatedRunningInstance {};

using InstanceOutcome = std::variant<std::unique_ptr<InstanceClaim>, ActivatedRunningInstance>;

// Claims `application_id` as a name on the session bus, serving the desktop's org.freedesktop.Application
// Activate and Open there, or asks the process that holds it to activate (or, with `uris`, to open them),
// passing on this start's activation tokens from the environment. Of several starts at once exactly one gets
// the claim. Fails with the reason when there is no session bus or the holder does not answer.
Result<InstanceOutcome, std::string> claim_single_instance(std::string_view application_id,
                                                           const std::vector<std::string>& uris);

}  // namespace quillmere::platform
