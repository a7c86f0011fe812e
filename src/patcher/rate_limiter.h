#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace quillmere {

// The download limits a player may set, in bytes per second: below 64 KiB/s a game update would take days;
// above 1 TiB/s is no limit at all.
inline constexpr std::uint64_t kMinDownloadLimit = 64 * 1024;
inline constexpr std::uint64_t kMaxDownloadLimit = std::uint64_t{1} << 40;

// One budget of bytes per second shared by every transfer of an installation, whichever thread receives them:
// each received piece waits until the budget has paid for it. After a pause only a short burst is let through
// at once, so the average over a run stays at the limit.
class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // How much of the budget may be spent ahead after an idle spell.
  static constexpr std::chrono::milliseconds kBurst{50};

  explicit RateLimiter(std::uint64_t bytes_per_second);

  // Blocks until `bytes` fit the budget, or until interrupt().
  void take(std::size_t bytes);

  // Ends every wait at once, and lets every later one through: the installation is stopping, and its transfers
  // are to hear of it now rather than after their share of the budget. Safe from any thread.
  void interrupt();

  // Books `bytes` received at `now` and says how long their receiver must wait; safe from any thread.
  Clock::duration book(std::size_t bytes, Clock::time_point now);

  std::uint64_t bytes_per_second() const { return bytes_per_second_; }

 private:
  const std::uint64_t bytes_per_second_;
  std::mutex mutex_;
  std::condition_variable interrupted_changed_;
  bool interrupted_ = false;
  // When the bytes booked so far are paid for.
  Clock::time_point paid_until_{};
};

}  // namespace quillmere
