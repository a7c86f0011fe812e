#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "lib/platform/gtk/gtk_application.h"

namespace quillmere {

struct PackageInformation {
  std::string_view product_name;
  std::string_view version;
  std::string_view author;
  std::string_view program_name;
  std::string_view description;
};

// Everything fixed at build time that the shell needs before it opens a window.
struct AppContext {
  PackageInformation package;
  std::string_view identifier;
  platform::gtk::WindowConfig main_window;
  std::span<const std::string_view> script_hashes;
  std::span<const std::string_view> permission_set;
  platform::TrayIconImage default_window_icon;
};

AppContext build_context();

// Assembles the application and runs its event loop; returns only the process's exit status.
int run(platform::gtk::ShellOptions options = {});

}  // namespace quillmere
