#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace quillmere::testing {

// One answer to a page's call, as the page would receive it.
struct Answer {
  bool resolved = false;
  std::string json;
  bool operator==(const Answer&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Answer& answer) {
  return out << (answer.resolved ? "resolved " : "rejected ") << answer.json;
}

// Records the answers a call gets, from whichever thread gives them.
class RecordingResponder final : public platform::Responder {
 public:
  void resolve(std::string json) override { finish({true, std::move(json)}); }
  void reject(std::string json) override { finish({false, std::move(json)}); }

  // Waits for the answer; a call that is never answered fails the test instead of hanging it.
  std::optional<Answer> wait(std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    if (!answered_.wait_for(lock, limit, [&] { return answer_.has_value(); })) return std::nullopt;
    return answer_;
  }
  int answers() const {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  void finish(Answer answer) {
    std::lock_guard lock(mutex_);
    ++count_;
    answer_ = std::move(answer);
    answered_.notify_all();
  }
  mutable std::mutex mutex_;
  std::condition_variable answered_;
  std::optional<Answer> answer_;
  int count_ = 0;
};

}  // namespace quillmere::testing
