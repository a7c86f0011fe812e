#include "patcher/rate_limiter.h"

#include <algorithm>

namespace quillmere {

RateLimiter::RateLimiter(std::uint64_t bytes_per_second)
    : bytes_per_second_(std::max<std::uint64_t>(1, bytes_per_second)) {}

RateLimiter::Clock::duration RateLimiter::book(std::size_t bytes, Clock::time_point now) {
  // Rounded up, so that many small pieces never add up to more than the limit.
  const auto cost = std::chrono::ceil<Clock::duration>(
      std::chrono::duration<double>(static_cast<double>(bytes) / static_cast<double>(bytes_per_second_)));
  std::lock_guard lock(mutex_);
  // Budget left unused during a pause is lost beyond a short burst.
  paid_until_ = std::max(paid_until_, now - std::chrono::duration_cast<Clock::duration>(kBurst)) + cost;
  return std::max(Clock::duration::zero(), paid_until_ - now);
}

void RateLimiter::take(std::size_t bytes) {
  const auto now = Clock::now();
  const auto wait = book(bytes, now);
  std::unique_lock lock(mutex_);
  interrupted_changed_.wait_until(lock, now + wait, [this] { return interrupted_; });
}

void RateLimiter::interrupt() {
  {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
  }
  interrupted_changed_.notify_all();
}

}  // namespace quillmere
