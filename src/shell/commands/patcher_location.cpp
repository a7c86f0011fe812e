/*
 * Reads the install folder on a task thread and resolves with that folder written as JSON.
 */
#include "patcher/install_folder.h"
#include "shell/commands/commands.h"
#include "shell/commands/patcher_task.h"

namespace quillmere::commands {

void patcher_location(CommandCall& call) {
  run_patcher_task(call, &read_install_folder, [](const InstallFolder& folder) { return to_json(folder); });
}

}  // namespace quillmere::commands
