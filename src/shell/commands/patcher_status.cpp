/*
 * Reads the patcher's status on a task thread and resolves with it written as JSON.
 */
#include "patcher/status.h"
#include "shell/commands/commands.h"
#include "shell/commands/patcher_task.h"

namespace quillmere::commands {

void patcher_status(CommandCall& call) {
  run_patcher_task(call, &quillmere::patcher_status, [](const PatcherStatus& status) { return to_json(status); });
}

}  // namespace quillmere::commands
