/*
 * Declares every page command body in one shape: each takes the CommandCall and answers through
 * its responder, either at once or, for most patcher commands, later from a thread that
 * run_patcher_task starts. shell/command_table.cpp maps page names to these functions, so a new
 * body has to be declared here and named there.
 */
#pragma once

#include "shell/command_table.h"

// The bodies of the page's commands, a file for each; shell/command_table.cpp names them.
namespace quillmere::commands {

void patcher_status(CommandCall& call);
void patcher_install(CommandCall& call);
void patcher_cancel(CommandCall& call);
void patcher_launch(CommandCall& call);
void patcher_set_download_limit(CommandCall& call);
void patcher_location(CommandCall& call);
void patcher_move(CommandCall& call);
void patcher_uninstall(CommandCall& call);
void show_window(CommandCall& call);

void app_name(CommandCall& call);
void app_version(CommandCall& call);
void app_identifier(CommandCall& call);

void open_url(CommandCall& call);

void start_dragging(CommandCall& call);
void toggle_maximize(CommandCall& call);

void is_visible(CommandCall& call);
void is_maximized(CommandCall& call);
void is_minimized(CommandCall& call);
void is_fullscreen(CommandCall& call);
void is_focused(CommandCall& call);
void is_resizable(CommandCall& call);
// Resolves with true without asking the window anything.
void answer_true(CommandCall& call);
void title(CommandCall& call);
void scale_factor(CommandCall& call);
void inner_size(CommandCall& call);

}  // namespace quillmere::commands
