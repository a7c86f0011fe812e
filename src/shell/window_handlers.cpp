#include "shell/window_handlers.h"

#include <optional>
#include <string>
#include <utility>

#include "core/app_id.h"
#include "shell/page_links.h"

namespace quillmere {

Result<void, std::string> setup_shell(platform::Application& app, std::optional<platform::TrayIconImage> icon) {
  platform::TrayConfig tray{
      .id = "main-tray",
      .tooltip = std::string(kProductName),
      .icon = std::move(icon),
      .menu = {{"show", "Open Quillmere"}, {"quit", "Quit"}},
      .menu_on_left_click = false,
      .on_menu_item = [&app](const std::string& item_id) { handle_menu_event(app, item_id); },
      .on_event = [&app](const platform::TrayEvent& event) { handle_tray_event(app, event); },
  };
  if (auto added = app.add_tray(std::move(tray)); !added) return added;

  if (platform::Window* window = app.find_window(kMainWindowLabel)) {
    window->on_close_requested([&app, window] { return handle_main_window_event(app, *window); });
  }
  return {};
}

void show_main_window(platform::Application& app) {
  platform::Window* window = app.find_window(kMainWindowLabel);
  if (!window) return;
  // Focus is asked for even when showing failed: the window may be visible already.
  window->show();
  window->focus();
}

void handle_activation(platform::Application& app, const platform::Activation& activation) {
  platform::Window* window = app.find_window(kMainWindowLabel);
  if (!window) return;
  // The URIs come from whoever called on the session bus: each is checked again, here, before the page sees it.
  std::optional<std::string> route;
  for (const std::string& uri : activation.uris) {
    if (auto accepted = page_route_for_link(uri)) route = std::move(accepted);
  }
  if (route) window->route_page(*route);
  window->accept_activation(activation.tokens);
  show_main_window(app);
}

void toggle_main_window(platform::Application& app) {
  platform::Window* window = app.find_window(kMainWindowLabel);
  if (!window) return;
  if (window->is_visible().value_or(false)) {
    window->hide();
  } else {
    window->show();
    window->focus();
  }
}

void handle_tray_event(platform::Application& app, const platform::TrayEvent& event) {
  using platform::TrayEvent;
  if (event.kind == TrayEvent::Kind::Click && event.button == TrayEvent::Button::Primary &&
      event.state == TrayEvent::ButtonState::Up) {
    toggle_main_window(app);
  }
}

void handle_menu_event(platform::Application& app, const std::string& item_id) {
  if (item_id == "show") show_main_window(app);
  else if (item_id == "quit") app.exit(0);
}

bool handle_main_window_event(platform::Application& app, platform::Window& window) {
  // Hidden with no tray icon to bring it back, the window would leave a process the player cannot reach.
  if (!app.tray_is_shown()) {
    app.exit(0);
    return true;
  }
  // The page stays alive behind the hidden window, so it keeps its state and is not reloaded.
  window.hide();
  return true;
}

}  // namespace quillmere
