#include "patcher/transfer_rate.h"

namespace quillmere {
void TransferRate::record(std::uint64_t bytes_so_far, Clock::time_point now) {
  // A count that goes back (a file started over) makes the history meaningless.
  if (!samples_.empty() && bytes_so_far < samples_.back().bytes_so_far) samples_.clear();
  if (samples_.size() >= 2 && now - samples_[samples_.size() - 2].at < kSampleSpacing) {
    samples_.back() = {now, bytes_so_far};
  } else {
    samples_.push_back({now, bytes_so_far});
  }
  // One sample older than the window stays, so that the window is always spanned whole.
  while (samples_.size() > 2 && now - samples_[1].at >= kWindow) samples_.pop_front();
}

std::uint64_t TransferRate::bytes_per_second(Clock::time_point now) const {
  if (samples_.size() < 2) return 0;
  const Sample& oldest = samples_.front();
  // Time without news since the last sample counts too: a stalled link reads as slowing down.
  auto span = std::chrono::duration<double>(now - oldest.at).count();
  if (now - oldest.at < kFirstEstimateAfter) return 0;
  return static_cast<std::uint64_t>(static_cast<double>(samples_.back().bytes_so_far - oldest.bytes_so_far) / span);
}

std::optional<std::uint64_t> TransferRate::seconds_left(std::uint64_t bytes_left, Clock::time_point now) const {
  std::uint64_t rate = bytes_per_second(now);
  if (rate == 0) return std::nullopt;
  return (bytes_left + rate - 1) / rate;
}

}  // namespace quillmere
