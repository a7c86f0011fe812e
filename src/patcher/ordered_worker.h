#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace quillmere {

// A thread of its own that does the jobs handed to it in the order they came. The bytes waiting for it are
// bounded: whoever hands over waits while they reach the limit, so memory stays bounded however slow the work.
// Each job is done and destroyed before drain() lets anyone go on, and the jobs still waiting are done before the
// worker is destroyed.
template <class Job>
class OrderedWorker {
 public:
  using Work = std::function<void(Job&)>;

  OrderedWorker(Work work, std::size_t max_waiting_bytes)
      : work_(std::move(work)), max_waiting_bytes_(max_waiting_bytes), thread_([this] { run(); }) {}
  OrderedWorker(const OrderedWorker&) = delete;
  OrderedWorker& operator=(const OrderedWorker&) = delete;
  ~OrderedWorker() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // `bytes` is what the job holds in memory until it is done.
  void hand_over(Job job, std::size_t bytes) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_bytes_ < max_waiting_bytes_; });
    waiting_bytes_ += bytes;
    jobs_.emplace_back(std::move(job), bytes);
    changed_.notify_all();
  }

  // Waits until every job handed over so far is done.
  void drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return jobs_.empty() && !busy_; });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return !jobs_.empty() || closing_; });
      if (jobs_.empty()) return;
      auto [job, bytes] = std::move(jobs_.front());
      jobs_.pop_front();
      busy_ = true;
      lock.unlock();
      work_(job);
      job = {};
      lock.lock();
      busy_ = false;
      waiting_bytes_ -= bytes;
      changed_.notify_all();
    }
  }

  const Work work_;
  const std::size_t max_waiting_bytes_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<Job, std::size_t>> jobs_;
  std::size_t waiting_bytes_ = 0;
  bool busy_ = false;
  bool closing_ = false;
  std::thread thread_;  // last, so that everything it uses exists before it starts
};

}  // namespace quillmere
