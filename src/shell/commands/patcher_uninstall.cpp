/*
 * Uninstalls on a task thread and resolves with compact JSON whose single key, "removed_bytes",
 * holds the byte count the patcher reports.
 */
#include "core/json_text.h"
#include "patcher/game_folder.h"
#include "shell/commands/commands.h"
#include "shell/commands/patcher_task.h"

namespace quillmere::commands {

void patcher_uninstall(CommandCall& call) {
  run_patcher_task(call, &quillmere::patcher_uninstall, [](std::uint64_t removed_bytes) {
    return to_compact_json(nlohmann::ordered_json{{"removed_bytes", removed_bytes}});
  });
}

}  // namespace quillmere::commands
