/*
 * Holds the fixed table of page commands and runs a page's call through it. find_permitted looks a
 * name up in kCommands and admits MainWindow entries only for the window labelled
 * kMainWindowLabel. is_permitted exposes that check, and run_page_call either hands the call to
 * the entry's body or rejects it. The body receives the arguments, app and responder by move and
 * is then the one to answer.
 */
#include "shell/command_table.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/json_text.h"
#include "shell/commands/commands.h"
#include "shell/window_handlers.h"

namespace quillmere {
namespace {

using enum Callers;

// Some names share a body: window:internal_toggle_maximize with window:toggle_maximize, and
// window:is_maximizable with window:is_resizable, so each pair always answers alike.
constexpr Command kCommands[] = {
    {"patcher_status", AnyWindow, &commands::patcher_status},
    {"patcher_install", AnyWindow, &commands::patcher_install},
    {"patcher_cancel", AnyWindow, &commands::patcher_cancel},
    {"patcher_launch", AnyWindow, &commands::patcher_launch},
    {"patcher_set_download_limit", AnyWindow, &commands::patcher_set_download_limit},
    {"patcher_location", MainWindow, &commands::patcher_location},
    {"patcher_move", MainWindow, &commands::patcher_move},
    {"patcher_uninstall", MainWindow, &commands::patcher_uninstall},
    {"show_window", AnyWindow, &commands::show_window},

    {"app:name", MainWindow, &commands::app_name},
    {"app:version", MainWindow, &commands::app_version},
    {"app:identifier", MainWindow, &commands::app_identifier},

    {"opener:open_url", MainWindow, &commands::open_url},

    {"window:start_dragging", MainWindow, &commands::start_dragging},
    {"window:toggle_maximize", MainWindow, &commands::toggle_maximize},
    {"window:internal_toggle_maximize", MainWindow, &commands::toggle_maximize},

    {"window:is_visible", MainWindow, &commands::is_visible},
    {"window:is_maximized", MainWindow, &commands::is_maximized},
    {"window:is_minimized", MainWindow, &commands::is_minimized},
    {"window:is_fullscreen", MainWindow, &commands::is_fullscreen},
    {"window:is_focused", MainWindow, &commands::is_focused},
    {"window:is_resizable", MainWindow, &commands::is_resizable},
    {"window:is_maximizable", MainWindow, &commands::is_resizable},
    // The launcher's window always has its frame and its buttons, and always takes input.
    {"window:is_decorated", MainWindow, &commands::answer_true},
    {"window:is_minimizable", MainWindow, &commands::answer_true},
    {"window:is_closable", MainWindow, &commands::answer_true},
    {"window:is_enabled", MainWindow, &commands::answer_true},
    {"window:title", MainWindow, &commands::title},
    {"window:scale_factor", MainWindow, &commands::scale_factor},
    {"window:inner_size", MainWindow, &commands::inner_size},
};

const Command* find_permitted(std::string_view window_label, std::string_view name) {
  // The projection compares names byte for byte, with no case folding, and the first matching
  // entry wins.
  auto command = std::ranges::find(kCommands, name, &Command::name);
  if (command == std::ranges::end(kCommands)) return nullptr;
  // AnyWindow entries pass for every label.
  if (command->callers == MainWindow && window_label != kMainWindowLabel) return nullptr;
  return command;
}

void reject_with(platform::Responder& responder, const std::string& text) { responder.reject(to_json_string(text)); }

}  // namespace

std::span<const Command> command_table() { return kCommands; }

bool is_permitted(std::string_view window_label, std::string_view command) {
  return find_permitted(window_label, command) != nullptr;
}

void run_page_call(platform::Window& caller, platform::PageCall call, std::shared_ptr<AppHandle> app,
                   std::shared_ptr<platform::Responder> responder) {
  if (const Command* command = find_permitted(caller.label(), call.command)) {
    // The table's own name goes into CommandCall because call.command ends with this function
    // while a body may answer later.
    CommandCall command_call{command->name, caller, std::move(call.arguments), std::move(app), std::move(responder)};
    command->body(command_call);
    return;
  }
  // Shell operations are named "<facility>:<operation>"; any other name is simply unknown.
  if (call.command.find(':') != std::string::npos) {
    // Example: "fs:read" is rejected as not allowed on the caller's window even though no entry
    // names it, and "install" gets "command install not found".
    reject_with(*responder, call.command + " not allowed on window " + caller.label());
  } else {
    reject_with(*responder, "command " + call.command + " not found");
  }
}

}  // namespace quillmere
