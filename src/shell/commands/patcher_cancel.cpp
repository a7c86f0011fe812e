#include "core/json_text.h"
#include "shell/commands/commands.h"
#include "shell/commands/patcher_task.h"

namespace quillmere::commands {

// Answered in place and at once: the running installation stops on its own thread and answers its own call as
// cancelled. With nothing running there is nothing to stop, and the next installation is not affected.
void patcher_cancel(CommandCall& call) {
  if (!call.app) {
    call.responder->reject(to_json_string(kNoApplicationError));
    return;
  }
  call.app->install_cancellation().request();
  call.responder->resolve("null");
}

}  // namespace quillmere::commands
