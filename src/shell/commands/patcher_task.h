#pragma once

#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "patcher/guarded.h"
#include "shell/command_table.h"

namespace quillmere::commands {

// The answer when a call arrives without the application behind it.
inline constexpr const char* kNoApplicationError = "the application is not available";

// Runs the patcher's `operation` on a thread of its own, so a stalled download or a slow disk holds up only
// itself, never the commands that come after it, and answers with its value as `format` writes it for the page
// (or with its error). Nothing joins the thread: quitting does not wait for it.
template <class Operation, class Format>
void run_patcher_task(std::shared_ptr<AppHandle> app, const std::shared_ptr<platform::Responder>& responder,
                      Operation operation, Format format) {
  try {
    std::thread([app = std::move(app), responder, operation, format = std::move(format)] {
      if (!app) {
        responder->reject(to_json_string(kNoApplicationError));
        return;
      }
      auto answer = run_guarded([&]() -> PatcherResult<std::string> {
        auto result = operation(*app);
        if (!result) return Failure{std::move(result).error()};
        if constexpr (std::is_invocable_v<Format>) {
          return format();
        } else {
          return format(*result);
        }
      });
      if (answer) responder->resolve(std::move(answer).value());
      else responder->reject(error_to_json(answer.error()));
    }).detach();
  } catch (const std::exception& failure) {
    // No thread to be had: the call is answered now, as its task would have answered it.
    responder->reject(error_to_json(PatcherError(error::Io{failure.what()})));
  }
}

template <class Operation, class Format>
void run_patcher_task(CommandCall& call, Operation operation, Format format) {
  run_patcher_task(std::move(call.app), call.responder, std::move(operation), std::move(format));
}

}  // namespace quillmere::commands
