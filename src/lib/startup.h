#pragma once

#include "lib/platform/gtk/gtk_application.h"

namespace quillmere {

// Everything fixed at build time that the shell needs before it opens a window.
struct AppContext {
  platform::gtk::WindowConfig main_window;
  // Every window's icon, and the tray icon's image too.
  platform::TrayIconImage default_window_icon;
};

AppContext build_context();

// Assembles the application and runs its event loop; returns only the process's exit status.
int run(platform::gtk::ShellOptions options = {});

}  // namespace quillmere
