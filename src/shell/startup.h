#pragma once

#include <string_view>

#include "patcher/build_config.h"
#include "platform/platform.h"

namespace quillmere {

// Everything fixed at build time that the shell needs before it opens a window.
struct AppContext {
  platform::WindowConfig main_window;
  // Every window's icon, and the tray icon's image too.
  platform::TrayIconImage default_window_icon;
};

AppContext build_context();

// Assembles the application and runs its event loop; returns only the process's exit status. Tests may
// point the patcher at a content server of their own. `link`, from the command line, opens the page on it when
// the page takes it from outside, here or in the launcher already running.
int run(platform::Options options = {}, std::string_view api_base_url = kApiBaseUrl, std::string_view link = {});

}  // namespace quillmere
