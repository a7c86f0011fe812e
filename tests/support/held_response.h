#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "support/test_server.h"

namespace quillmere::testing {

// A handler that holds every request it gets until released and then answers with the given body, so that
// an installation stays in the middle of its download for as long as a test needs it there. A request still
// held after a minute is answered anyway, so that a failing test never hangs its server.
class HeldResponse {
 public:
  explicit HeldResponse(std::string body) : state_(std::make_shared<State>()) { state_->body = std::move(body); }
  HeldResponse(const HeldResponse&) = delete;
  HeldResponse& operator=(const HeldResponse&) = delete;
  ~HeldResponse() { release(); }

  TestServer::Handler handler() const {
    return [state = state_](const httplib::Request&, httplib::Response& response) {
      std::unique_lock lock(state->mutex);
      ++state->requests;
      state->changed.notify_all();
      state->changed.wait_for(lock, std::chrono::minutes(1), [&] { return state->released; });
      response.set_content(state->body, "application/octet-stream");
    };
  }

  // False when no request arrived within `limit`.
  bool wait_for_request(std::chrono::seconds limit) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, [&] { return state_->requests > 0; });
  }

  void release() {
    std::lock_guard lock(state_->mutex);
    state_->released = true;
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::string body;
    int requests = 0;
    bool released = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace quillmere::testing
