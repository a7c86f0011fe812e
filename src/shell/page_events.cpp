/*
 * Collects events from any thread under one mutex and delivers them on the event loop, with at
 * most one drain scheduled at any time.
 */
#include "shell/page_events.h"

#include <utility>

#include "patcher/host.h"

namespace quillmere {

PageEventStream::PageEventStream(Loop loop, Deliver deliver) : loop_(std::move(loop)), deliver_(std::move(deliver)) {}

void PageEventStream::send(std::string event, std::string payload_json) {
  std::unique_lock lock(mutex_);
  // Only the queue's last entry merges, so the sequence progress, done, progress keeps all three
  // entries in order.
  if (event == kProgressEvent && !queue_.empty() && queue_.back().event == kProgressEvent) {
    queue_.back().payload_json = std::move(payload_json);
    return;
  }
  queue_.push_back({std::move(event), std::move(payload_json)});
  if (drain_pending_) return;
  drain_pending_ = true;
  lock.unlock();
  loop_.post([this] { drain(); });
}

void PageEventStream::drain() {
  for (;;) {
    std::unique_lock lock(mutex_);
    if (queue_.empty()) {
      drain_pending_ = false;
      return;
    }
    bool progress = queue_.front().event == kProgressEvent;
    Clock::time_point now = loop_.now();
    if (progress && last_progress_ && now - *last_progress_ < kProgressInterval) {
      lock.unlock();
      // For example, with the last progress at t=0 and now at t=10 ms, the next drain is posted 6
      // ms later, and drain_pending_ stays true until then.
      loop_.post_after(*last_progress_ + kProgressInterval - now, [this] { drain(); });
      return;
    }
    Entry entry = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    if (progress) last_progress_ = now;
    deliver_(entry.event, entry.payload_json);
  }
}

}  // namespace quillmere
