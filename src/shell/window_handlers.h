#pragma once

#include <string>

#include "platform/platform.h"

namespace quillmere {

inline constexpr const char* kMainWindowLabel = "main";

// Builds the tray icon with its two-item menu and makes closing the main window hide it.
Result<void, std::string> setup_shell(platform::Application& app, std::optional<platform::TrayIconImage> icon);

void show_main_window(platform::Application& app);
// A later start: shows and raises the main window and, when it brings a link that the page takes from outside,
// routes the page there. The last such link wins; any other is ignored.
void handle_activation(platform::Application& app, const platform::Activation& activation);
void toggle_main_window(platform::Application& app);
void handle_tray_event(platform::Application& app, const platform::TrayEvent& event);
void handle_menu_event(platform::Application& app, const std::string& item_id);
// Vetoes a close request of the main window and hides it instead, or, while no tray host shows the tray
// icon, ends the application with status 0; returns true when the close is vetoed.
bool handle_main_window_event(platform::Application& app, platform::Window& window);

}  // namespace quillmere
