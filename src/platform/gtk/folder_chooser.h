#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quillmere::platform::gtk {

// Opens the desktop's folder chooser (through the desktop portal where there is one) modal to `parent`; see
// Window::choose_folder().
void choose_folder_natively(GtkWindow* parent, const std::string& title, const std::filesystem::path& start,
                            std::function<void(std::optional<std::filesystem::path>)> chosen);

}  // namespace quillmere::platform::gtk
