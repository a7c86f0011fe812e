/*
 * Answers the page's window queries from the calling window. One helper writes every value as
 * compact JSON, and the size comes back as an object with width and height.
 */
#include <nlohmann/json.hpp>

#include "shell/commands/commands.h"

namespace quillmere::commands {
namespace {

void answer(const CommandCall& call, const nlohmann::json& value) {
  // An indent of -1 gives compact text, and replace substitutes U+FFFD for invalid UTF-8 instead
  // of throwing, so an odd title still gets an answer.
  call.responder->resolve(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

// A visibility the window cannot report answers false.
void is_visible(CommandCall& call) { answer(call, call.caller.is_visible().value_or(false)); }
void is_maximized(CommandCall& call) { answer(call, call.caller.is_maximized()); }
void is_minimized(CommandCall& call) { answer(call, call.caller.is_minimized()); }
void is_fullscreen(CommandCall& call) { answer(call, call.caller.is_fullscreen()); }
void is_focused(CommandCall& call) { answer(call, call.caller.is_focused()); }
void is_resizable(CommandCall& call) { answer(call, call.caller.is_resizable()); }
void answer_true(CommandCall& call) { answer(call, true); }
void title(CommandCall& call) { answer(call, call.caller.title()); }
void scale_factor(CommandCall& call) { answer(call, call.caller.scale_factor()); }

void inner_size(CommandCall& call) {
  platform::Window::Size size = call.caller.inner_size();
  answer(call, {{"width", size.width}, {"height", size.height}});
}

}  // namespace quillmere::commands
