/*
 * Starts a window drag or toggles maximising on the calling window, and resolves with null
 * straight after asking.
 */
#include "shell/commands/commands.h"

namespace quillmere::commands {

void start_dragging(CommandCall& call) {
  call.caller.start_dragging();
  call.responder->resolve("null");
}

void toggle_maximize(CommandCall& call) {
  call.caller.toggle_maximize();
  call.responder->resolve("null");
}

}  // namespace quillmere::commands
