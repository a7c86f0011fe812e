/*
 * Starts an installation on a task thread and resolves with its InstallOutcome written as JSON.
 */
#include "patcher/install.h"
#include "shell/commands/commands.h"
#include "shell/commands/patcher_task.h"

namespace quillmere::commands {

void patcher_install(CommandCall& call) {
  run_patcher_task(call, &quillmere::patcher_install, [](const InstallOutcome& outcome) { return to_json(outcome); });
}

}  // namespace quillmere::commands
