/*
 * Answers the page's three questions about the application (product name, version and identifier),
 * each resolved at once as a JSON string.
 */
#include "core/app_id.h"
#include "core/json_text.h"
#include "core/version.h"
#include "shell/commands/commands.h"

namespace quillmere::commands {

void app_name(CommandCall& call) { call.responder->resolve(to_json_string(kProductName)); }

void app_version(CommandCall& call) { call.responder->resolve(to_json_string(kVersion)); }

void app_identifier(CommandCall& call) { call.responder->resolve(to_json_string(kApplicationIdentifier)); }

}  // namespace quillmere::commands
