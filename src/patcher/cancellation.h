#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

namespace quillmere {

// The player's requests to stop the installation that is running. A request stops the runs begun before it and
// none begun after, so that a Cancel pressed while nothing runs never stops the next installation.
class Cancellation {
 public:
  // What one run watches: whether a request came after it began.
  class Watch {
   public:
    bool requested() const noexcept { return owner_->requests_.load() != at_start_; }

   private:
    friend class Cancellation;
    Watch(const Cancellation& owner, std::uint64_t at_start) : owner_(&owner), at_start_(at_start) {}
    const Cancellation* owner_;
    std::uint64_t at_start_;
  };

  Watch watch() const noexcept { return Watch(*this, requests_.load()); }

  // Safe from any thread and from a signal-handling thread.
  void request() {
    ++requests_;
    std::lock_guard lock(waker_mutex_);
    if (waker_) waker_();
  }

  // While set, a request also calls `waker`, so that a run waiting for the network hears of it at once rather
  // than at its next look.
  void set_waker(std::function<void()> waker) {
    std::lock_guard lock(waker_mutex_);
    waker_ = std::move(waker);
  }

 private:
  std::atomic<std::uint64_t> requests_ = 0;
  std::mutex waker_mutex_;
  std::function<void()> waker_;
};

// While it lives, a request on `cancellation` also calls `wake`: for a part of a run that waits in its own way.
class WakeOnCancel {
 public:
  WakeOnCancel(Cancellation& cancellation, std::function<void()> wake) : cancellation_(cancellation) {
    cancellation_.set_waker(std::move(wake));
  }
  WakeOnCancel(const WakeOnCancel&) = delete;
  WakeOnCancel& operator=(const WakeOnCancel&) = delete;
  ~WakeOnCancel() { cancellation_.set_waker({}); }

 private:
  Cancellation& cancellation_;
};

}  // namespace quillmere
