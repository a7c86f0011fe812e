#include "core/json_text.h"
#include "shell/commands/commands.h"
#include "shell/commands/patcher_task.h"

namespace quillmere::commands {

// Answered in place: showing the window is the event loop's own work.
void show_window(CommandCall& call) {
  if (!call.app) {
    call.responder->reject(to_json_string(kNoApplicationError));
    return;
  }
  call.app->show_main_window();
  call.responder->resolve("null");
}

}  // namespace quillmere::commands
