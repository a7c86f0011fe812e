#include "core/app_id.h"
#include "core/json_text.h"
#include "shell/commands/commands.h"

namespace quillmere::commands {

void app_name(CommandCall& call) { call.responder->resolve(to_json_string("Quillmere")); }

void app_version(CommandCall& call) { call.responder->resolve(to_json_string("0.1.0")); }

void app_identifier(CommandCall& call) { call.responder->resolve(to_json_string(kApplicationIdentifier)); }

}  // namespace quillmere::commands
