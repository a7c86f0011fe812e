#include <string>

#include "core/json_text.h"
#include "platform/url_policy.h"
#include "shell/commands/commands.h"

namespace quillmere::commands {

void open_url(CommandCall& call) {
  auto url = call.arguments.find("url");
  // Opening is refused for a missing, non-string or disallowed "url", and also when the arguments
  // are not an object, because find then returns end().
  if (url == call.arguments.end() || !url->is_string() || !platform::is_openable_url(url->get<std::string>())) {
    call.responder->reject(to_json_string(std::string(call.name) + " not allowed for this URL"));
    return;
  }
  call.caller.open_url(url->get<std::string>());
  call.responder->resolve("null");
}

}  // namespace quillmere::commands
