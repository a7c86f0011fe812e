#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "patcher/rate_limiter.h"
#include "patcher/transfer_rate.h"

namespace quillmere {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// An arbitrary start, so that nothing depends on the clock's epoch.
const Clock::time_point kStart = Clock::time_point{} + 1000h;

TEST(TransferRate, FollowsASteadyFeedOnceItHasASecondOfHistory) {
  TransferRate rate;
  std::uint64_t bytes = 0;
  // 256 KiB every 25 ms: 10 MiB/s, in the pieces the downloads report.
  for (int tick = 0; tick <= 400; ++tick) {
    const auto now = kStart + tick * 25ms;
    rate.record(bytes, now);
    if (now - kStart < 1s) {
      EXPECT_EQ(rate.bytes_per_second(now), 0u) << tick;
      EXPECT_FALSE(rate.seconds_left(1, now)) << tick;
    } else {
      EXPECT_NEAR(static_cast<double>(rate.bytes_per_second(now)), 10.0 * (1 << 20), 0.01 * 10 * (1 << 20)) << tick;
    }
    bytes += 256 * 1024;
  }
  const auto end = kStart + 400 * 25ms;
  EXPECT_EQ(rate.seconds_left(100 << 20, end), 10u);
  EXPECT_EQ(rate.seconds_left((100 << 20) + 1, end), 11u) << "rounded up";
  EXPECT_EQ(rate.seconds_left(0, end), 0u);
}

TEST(TransferRate, ForgetsWhatIsOlderThanItsWindowAndSlowsWhenNothingArrives) {
  TransferRate rate;
  std::uint64_t bytes = 0;
  auto now = kStart;
  // Ten seconds at 4 MiB/s, then ten at 1 MiB/s: after a window at the new speed only the new speed counts.
  for (int tick = 0; tick < 100; ++tick, now += 100ms, bytes += (4 << 20) / 10) rate.record(bytes, now);
  for (int tick = 0; tick < 100; ++tick, now += 100ms, bytes += (1 << 20) / 10) rate.record(bytes, now);
  EXPECT_NEAR(static_cast<double>(rate.bytes_per_second(now)), 1 << 20, 0.03 * (1 << 20));
  // A stalled link reads as slowing down, not as still running at its last speed.
  EXPECT_LT(rate.bytes_per_second(now + 10s), (1u << 20) / 2);
}

TEST(TransferRate, ACountThatGoesBackStartsAfresh) {
  TransferRate rate;
  rate.record(0, kStart);
  rate.record(50 << 20, kStart + 2s);
  rate.record(1 << 20, kStart + 2100ms);  // a file begun again from its first byte
  EXPECT_EQ(rate.bytes_per_second(kStart + 2100ms), 0u);
  rate.record(3 << 20, kStart + 3100ms);
  EXPECT_EQ(rate.bytes_per_second(kStart + 3100ms), 2u << 20);
}

// A limiter driven by a clock of the test's own: a receiver "sleeps" by moving the clock on.
struct ManualClock {
  Clock::time_point now = kStart;
  void take(RateLimiter& limiter, std::size_t bytes) { now += limiter.book(bytes, now); }
};

TEST(RateLimiter, SpreadsAnyPieceSizesOverTheTimeTheBudgetAllows) {
  struct Case {
    std::uint64_t bytes_per_second;
    std::size_t piece;
    int pieces;
  };
  for (const Case& c : {Case{64 * 1024, 16 * 1024, 64}, Case{16 << 20, 16 * 1024, 6144}, Case{16 << 20, 1, 200'000},
                        Case{1 << 20, 3 << 20, 4}, Case{kMaxDownloadLimit, 256 * 1024, 1000}}) {
    RateLimiter limiter(c.bytes_per_second);
    ManualClock clock;
    for (int i = 0; i < c.pieces; ++i) clock.take(limiter, c.piece);
    const double seconds = std::chrono::duration<double>(clock.now - kStart).count();
    const double expected = static_cast<double>(c.piece) * c.pieces / static_cast<double>(c.bytes_per_second);
    // Only the first burst goes unpaid.
    EXPECT_LE(seconds, expected) << c.bytes_per_second << " " << c.piece;
    EXPECT_GE(seconds, expected - std::chrono::duration<double>(RateLimiter::kBurst).count() - 1e-6)
        << c.bytes_per_second << " " << c.piece;
  }
}

TEST(RateLimiter, AnIdleSpellBuysOnlyAShortBurst) {
  RateLimiter limiter(1 << 20);
  ManualClock clock;
  for (int i = 0; i < 64; ++i) clock.take(limiter, 16 * 1024);
  clock.now += 10s;  // nothing received for a while
  // What arrives at once after the pause: only the burst's worth passes without waiting.
  std::size_t unpaid = 0;
  while (limiter.book(16 * 1024, clock.now) == Clock::duration::zero()) unpaid += 16 * 1024;
  EXPECT_LE(unpaid, (1u << 20) / 20);
}

TEST(RateLimiter, TransfersOnSeveralThreadsShareOneBudget) {
  RateLimiter limiter(4 << 20);
  constexpr int kThreads = 8;
  constexpr int kPieces = 512;
  // All book at the same instant; the waits they are given must add up to the whole budget, not an eighth of it.
  std::vector<Clock::duration> longest(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPieces; ++i) longest[t] = std::max(longest[t], limiter.book(16 * 1024, kStart));
    });
  }
  for (auto& thread : threads) thread.join();
  const double seconds = std::chrono::duration<double>(*std::max_element(longest.begin(), longest.end())).count();
  // 8 × 512 × 16 KiB = 64 MiB at 4 MiB/s.
  EXPECT_NEAR(seconds, 16.0 - std::chrono::duration<double>(RateLimiter::kBurst).count(), 1e-3);
}

// Four receivers at the floor, as four range fetches are: their pieces wait their turn in one budget, so that
// together they keep to the limit, neither faster (each paying only for itself) nor slower (waits stacking up
// beyond what the bytes cost).
TEST(RateLimiter, FourThreadsAtTheFloorKeepToTheLimitTogether) {
  RateLimiter limiter(kMinDownloadLimit);
  constexpr int kThreads = 4;
  constexpr int kPieces = 3;
  constexpr std::size_t kPiece = 16 * 1024;
  const auto started = Clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kPieces; ++i) limiter.take(kPiece);
    });
  }
  for (auto& thread : threads) thread.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  const double rate = static_cast<double>(kThreads * kPieces * kPiece) / seconds;
  EXPECT_NEAR(rate, static_cast<double>(kMinDownloadLimit), 0.1 * kMinDownloadLimit) << seconds << " s";
}

TEST(RateLimiter, AnInterruptEndsEveryWaitAndLetsLaterPiecesThrough) {
  RateLimiter limiter(kMinDownloadLimit);
  // A mebibyte each at 64 KiB/s: waits of 16 to 64 seconds, stacked one after another.
  constexpr std::size_t kPiece = 1 << 20;
  const auto started = Clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back([&] { limiter.take(kPiece); });
  std::this_thread::sleep_for(100ms);
  limiter.interrupt();
  for (auto& thread : threads) thread.join();
  limiter.take(kPiece);
  EXPECT_LT(Clock::now() - started, 5s);
}

}  // namespace
}  // namespace quillmere
