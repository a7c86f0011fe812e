#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace quillmere {

// The speed of an installation over its last few seconds, and the time it still needs at that speed. Fed with
// the run's count of bytes placed each time it grows; the caller says what time it is, so that a test can.
class TransferRate {
 public:
  using Clock = std::chrono::steady_clock;

  // How far back the speed looks: long enough to smooth out bursts of parallel transfers, short enough to follow
  // a link that changes.
  static constexpr std::chrono::seconds kWindow{5};
  // Less history than this gives no speed at all rather than a wild one.
  static constexpr std::chrono::milliseconds kFirstEstimateAfter{1000};

  void record(std::uint64_t bytes_so_far, Clock::time_point now);

  // 0 while unknown.
  std::uint64_t bytes_per_second(Clock::time_point now) const;
  // Rounded up; empty while the speed is unknown or nothing moves.
  std::optional<std::uint64_t> seconds_left(std::uint64_t bytes_left, Clock::time_point now) const;

 private:
  struct Sample {
    Clock::time_point at;
    std::uint64_t bytes_so_far;
  };
  static constexpr std::chrono::milliseconds kSampleSpacing{100};
  // Oldest first, at least kSampleSpacing apart, so that thousands of pieces a second cost a few dozen samples.
  std::deque<Sample> samples_;
};

}  // namespace quillmere
