/*
 * Holds the fixed allow-list of shell commands the page may call and the schemes the opener
 * accepts. is_permitted admits a command only by an exact, case-sensitive match and only from the
 * window labelled "main". is_openable_url examines only the text before the first colon, folding
 * its ASCII case.
 */
#include "shell/permissions.h"

#include <algorithm>
#include <array>

namespace quillmere {
namespace {

constexpr std::string_view kPermittedWindowLabel = "main";

// Exactly 108 entries fill this bound, so adding a command means raising it, or the initialiser
// fails to compile.
constexpr std::array<std::string_view, 108> kPermittedCommands{
    "app:name",
    "app:version",
    "app:identifier",
    "app:bundle_type",
    "app:shell_version",
    "app:register_listener",
    "app:remove_listener",

    "event:emit",
    "event:emit_to",
    "event:listen",
    "event:unlisten",

    "image:create",
    "image:create_from_bytes",
    "image:create_from_path",
    "image:rgba",
    "image:size",

    "menu:create",
    "menu:create_default",
    "menu:append",
    "menu:prepend",
    "menu:insert",
    "menu:remove",
    "menu:remove_at",
    "menu:items",
    "menu:get",
    "menu:popup",
    "menu:set_as_app_menu",
    "menu:set_as_window_menu",
    "menu:set_as_help_menu",
    "menu:set_as_window_list_menu",
    "menu:text",
    "menu:set_text",
    "menu:is_enabled",
    "menu:set_enabled",
    "menu:is_checked",
    "menu:set_checked",
    "menu:set_accelerator",
    "menu:set_icon",

    "notification:request_permission",
    "notification:is_permission_granted",
    "notification:permission_state",
    "notification:show",
    "notification:notify",
    "notification:batch",
    "notification:cancel",
    "notification:cancel_all",
    "notification:pending",
    "notification:active",
    "notification:remove_active",
    "notification:create_channel",
    "notification:delete_channel",
    "notification:list_channels",
    "notification:register_action_types",
    "notification:register_listener",

    "opener:open_url",
    "opener:reveal_item_in_dir",

    "path:resolve_directory",
    "path:resolve",
    "path:join",
    "path:normalize",
    "path:dirname",
    "path:basename",
    "path:extname",
    "path:is_absolute",

    "resources:close",

    "tray:create",
    "tray:find_by_id",
    "tray:remove_by_id",
    "tray:set_image",
    "tray:set_image_as_template",
    "tray:set_menu",
    "tray:set_menu_on_left_click",
    "tray:set_title",
    "tray:set_tooltip",
    "tray:set_visible",
    "tray:set_temp_dir_path",

    "webview:list",
    "webview:position",
    "webview:size",
    "webview:toggle_devtools",

    "window:list",
    "window:scale_factor",
    "window:inner_position",
    "window:outer_position",
    "window:inner_size",
    "window:outer_size",
    "window:is_fullscreen",
    "window:is_minimized",
    "window:is_maximized",
    "window:is_focused",
    "window:is_decorated",
    "window:is_resizable",
    "window:is_maximizable",
    "window:is_minimizable",
    "window:is_closable",
    "window:is_visible",
    "window:is_enabled",
    "window:title",
    "window:current_monitor",
    "window:primary_monitor",
    "window:available_monitors",
    "window:monitor_from_point",
    "window:cursor_position",
    "window:theme",
    "window:is_always_on_top",
    "window:internal_toggle_maximize",
    "window:start_dragging",
    "window:toggle_maximize",
};

constexpr std::string_view kOpenableSchemes[] = {"mailto", "tel", "http", "https"};

// Only ASCII is folded, and every other byte must match exactly.
char to_lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Strings of unequal length fail at once, because ranges::equal compares the sizes of sized
// ranges, so "http" never matches "https".
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return to_lower_ascii(x) == to_lower_ascii(y); });
}

}  // namespace

// The span views the static array, so it stays valid for the whole run of the program.
std::span<const std::string_view> permitted_commands() { return kPermittedCommands; }

bool is_permitted(std::string_view window_label, std::string_view command) {
  // Both tests are exact, so "Main" or "app:Name" is refused, and each check scans the 108 entries
  // in turn.
  return window_label == kPermittedWindowLabel && std::ranges::find(kPermittedCommands, command) != kPermittedCommands.end();
}

bool is_openable_url(std::string_view url) {
  // Only the first colon counts, so "javascript:x" gives "javascript" and is refused, ":x" gives
  // an empty scheme and is refused, and nothing after an accepted scheme is examined.
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view scheme = url.substr(0, colon);
  return std::ranges::any_of(kOpenableSchemes, [&](std::string_view openable) { return equals_ignoring_case(scheme, openable); });
}

}  // namespace quillmere
