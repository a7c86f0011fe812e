#include "shell/dispatcher.h"

#include <exception>
#include <thread>
#include <utility>

#include "patcher/install.h"
#include "patcher/launch.h"
#include "patcher/records.h"
#include "patcher/status.h"

namespace quillmere {
namespace {

// How a command's body ended: the one answer its page call gets.
struct Outcome {
  bool resolved;
  std::string json;
};

Outcome rejection(const PatcherError& error) { return {false, error_to_json(error)}; }

// A body that breaks unexpectedly, whatever it throws, still answers the page and never takes the
// program down.
template <class Body>
Outcome run_guarded(AppHandle& app, const Body& body) {
  try {
    return body(app);
  } catch (const std::exception& failure) {
    return rejection(PatcherError(error::Io{failure.what()}));
  } catch (...) {
    return rejection(PatcherError(error::Io{"the command failed unexpectedly"}));
  }
}

// Each command runs on a thread of its own, so a stalled download or a slow disk holds up only itself,
// never the commands that come after it. Nothing joins the thread: quitting does not wait for it.
template <class Body>
void run_as_task(CommandCall call, Body body) {
  std::shared_ptr<Responder> responder = call.responder;
  try {
    std::thread([call = std::move(call), body = std::move(body)] {
      if (!call.app) {
        call.responder->reject(to_json_string(kNoApplicationError));
        return;
      }
      Outcome outcome = run_guarded(*call.app, body);
      if (outcome.resolved) call.responder->resolve(std::move(outcome.json));
      else call.responder->reject(std::move(outcome.json));
    }).detach();
  } catch (const std::exception& failure) {
    // No thread to be had: the call is answered now, as its task would have answered it.
    responder->reject(rejection(PatcherError(error::Io{failure.what()})).json);
  }
}

}  // namespace

bool dispatch_command(CommandCall call) {
  if (call.name == "patcher_status") {
    run_as_task(std::move(call), [](AppHandle& app) -> Outcome {
      auto status = patcher_status(app);
      if (!status) return rejection(status.error());
      return {true, to_json(*status)};
    });
    return true;
  }
  if (call.name == "patcher_install") {
    run_as_task(std::move(call), [](AppHandle& app) -> Outcome {
      auto installed = patcher_install(app);
      if (!installed) return rejection(installed.error());
      return {true, "null"};
    });
    return true;
  }
  if (call.name == "patcher_launch") {
    run_as_task(std::move(call), [](AppHandle& app) -> Outcome {
      auto launched = patcher_launch(app);
      if (!launched) return rejection(launched.error());
      return {true, to_json_string(*launched)};
    });
    return true;
  }
  if (call.name == "show_window") {
    if (!call.app) {
      call.responder->reject(to_json_string(kNoApplicationError));
      return true;
    }
    call.app->show_main_window();
    call.responder->resolve("null");
    return true;
  }
  return false;
}

}  // namespace quillmere
