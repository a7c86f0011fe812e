/*
 * Maps command names from the page to patcher work. The three patcher commands run on a fixed pool
 * of four threads and answer through their responder with JSON, while show_window runs at once on
 * the calling thread. dispatch_command returns true when it recognised the name, and false,
 * without answering, for any other.
 */
#include "lib/dispatcher.h"

#include <exception>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "patcher/install.h"
#include "patcher/launch.h"
#include "patcher/records.h"
#include "patcher/verify.h"

namespace quillmere {
namespace {

constexpr std::size_t kCommandThreads = 4;

asio::thread_pool& command_pool() {
  // Never destroyed: quitting must not wait for a download that is still running.
  static auto* pool = new asio::thread_pool(kCommandThreads);
  return *pool;
}

// The call is moved into the posted task, so its app and responder live as long as the task does;
// a missing app is rejected before any work starts.
template <class Body>
void run_as_task(CommandCall call, Body body) {
  asio::post(command_pool(), [call = std::move(call), body = std::move(body)]() mutable {
    if (!call.app) {
      call.responder->reject(to_json_string(kNoApplicationError));
      return;
    }
    try {
      body(*call.app, *call.responder);
    } catch (const std::exception& failure) {
      // A command that breaks unexpectedly still answers the page and never takes the program down.
      call.responder->reject(error_to_json(PatcherError(error::Io{failure.what()})));
    }
  });
}

}  // namespace

bool dispatch_command(CommandCall call) {
  if (call.name == "patcher_status") {
    run_as_task(std::move(call), [](AppHandle& app, Responder& responder) {
      auto status = patcher_status(app);
      if (status) responder.resolve(to_json(*status));
      else responder.reject(error_to_json(status.error()));
    });
    return true;
  }
  if (call.name == "patcher_install") {
    run_as_task(std::move(call), [](AppHandle& app, Responder& responder) {
      auto installed = patcher_install(app);
      // Success resolves with the JSON literal null; patcher_launch instead resolves with its
      // result as a JSON string.
      if (installed) responder.resolve("null");
      else responder.reject(error_to_json(installed.error()));
    });
    return true;
  }
  if (call.name == "patcher_launch") {
    run_as_task(std::move(call), [](AppHandle& app, Responder& responder) {
      auto launched = patcher_launch(app);
      if (launched) responder.resolve(to_json_string(*launched));
      else responder.reject(error_to_json(launched.error()));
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
