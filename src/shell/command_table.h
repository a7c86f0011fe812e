#pragma once

#include <memory>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "shell/app_handle.h"

// The page's commands, each named once: what answers it, and which windows may call it. What a window may
// call is read from here, so that nothing is allowed that nothing answers.
namespace quillmere {

struct CommandCall {
  std::string_view name;     // the table's own copy, which outlives every call
  platform::Window& caller;  // only on the event loop, while the body runs there
  nlohmann::json arguments;
  std::shared_ptr<AppHandle> app;  // null when the shell cannot supply it
  std::shared_ptr<platform::Responder> responder;
};

// Answers the call exactly once, now or later; a body that answers later moves what it needs out of `call`.
using CommandBody = void (*)(CommandCall& call);

enum class Callers {
  AnyWindow,
  MainWindow,
};

struct Command {
  std::string_view name;
  Callers callers;
  CommandBody body;
};

std::span<const Command> command_table();

// Whether the window labelled `window_label` may call `command`: only a name in the table, compared byte for
// byte, from a window that its entry admits.
bool is_permitted(std::string_view window_label, std::string_view command);

// Runs the page's call through its command when `caller` may call it, and otherwise rejects it with the
// bridge's error text.
void run_page_call(platform::Window& caller, platform::PageCall call, std::shared_ptr<AppHandle> app,
                   std::shared_ptr<platform::Responder> responder);

}  // namespace quillmere
