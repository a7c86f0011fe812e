#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace quillmere {

// The events on their way to the page, from any thread, delivered on the event loop in the order they were
// sent. Progress comes far more often than a page can show it (one event per piece of every transfer), so
// "patcher:progress" reaches the page at most once per `kProgressInterval`: a progress event that is still
// waiting its turn takes in each newer one that follows it directly. No event is ever lost: the last
// progress is always delivered, and always before whatever was sent after it ("patcher:done").
class PageEventStream {
 public:
  using Clock = std::chrono::steady_clock;
  // One frame at 60 Hz.
  static constexpr Clock::duration kProgressInterval = std::chrono::milliseconds(16);

  struct Loop {
    // Runs work on the event loop, soon, in order of posting.
    std::function<void(std::function<void()>)> post;
    // Runs work on the event loop once `delay` has passed.
    std::function<void(Clock::duration delay, std::function<void()>)> post_after;
    std::function<Clock::time_point()> now = Clock::now;
  };
  using Deliver = std::function<void(const std::string& event, const std::string& payload_json)>;

  PageEventStream(Loop loop, Deliver deliver);
  PageEventStream(const PageEventStream&) = delete;
  PageEventStream& operator=(const PageEventStream&) = delete;

  // Callable from any thread.
  void send(std::string event, std::string payload_json);

 private:
  struct Entry {
    std::string event;
    std::string payload_json;
  };

  // On the event loop: delivers what is queued, until a progress event has to wait for its interval.
  void drain();

  Loop loop_;
  Deliver deliver_;
  std::mutex mutex_;
  std::deque<Entry> queue_;
  bool drain_pending_ = false;
  std::optional<Clock::time_point> last_progress_;  // touched only on the event loop
};

}  // namespace quillmere
