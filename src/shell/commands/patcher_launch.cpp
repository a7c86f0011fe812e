/*
 * Runs the patcher's launch on a task thread and resolves with its announcement written as a JSON
 * string.
 */
#include "patcher/launch.h"
#include "shell/commands/commands.h"
#include "shell/commands/patcher_task.h"

namespace quillmere::commands {

void patcher_launch(CommandCall& call) {
  run_patcher_task(call, &quillmere::patcher_launch,
                   [](const std::string& announcement) { return to_json_string(announcement); });
}

}  // namespace quillmere::commands
