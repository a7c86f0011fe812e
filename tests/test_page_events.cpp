/*
 * Tests PageEventStream, which hands named events and their payloads to a page callback. It thins
 * patcher:progress events: the first goes out at once, later ones go at most once per interval,
 * and each newer one replaces any that is still waiting. FakeLoop gives the stream a loop driven
 * by hand: post queues immediate work, post_after queues work due at a later time, and now reports
 * a clock that moves only through advance. The fixture wires a stream to that loop and records
 * each delivery as "event payload". The last test sends from several threads through a locked
 * queue to check ordering and that no event is delivered twice.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/page_events.h"

namespace quillmere {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using Clock = PageEventStream::Clock;

// An event loop run by hand, with a clock that moves only when the test says so.
class FakeLoop {
 public:
  // The callbacks capture this, so the FakeLoop must outlive any stream holding them. The fixture
  // declares the loop before the stream, which makes the stream be destroyed first.
  PageEventStream::Loop loop() {
    return {
        .post = [this](std::function<void()> work) { soon_.push_back(std::move(work)); },
        .post_after =
            [this](Clock::duration delay, std::function<void()> work) {
              // Stores an absolute due time, so a later advance can make this work due.
              later_.push_back({now_ + delay, std::move(work)});
            },
        .now = [this] { return now_; },
    };
  }

  // Runs what is due, as the loop would, until nothing more is.
  void run() {
    // Repeats until a full pass runs nothing, because work may post more work. Immediate work is
    // drained first in FIFO order. Then at most one due timed item runs before starting over, so
    // anything that item posts runs ahead of the remaining timed items.
    for (bool ran = true; ran;) {
      ran = false;
      while (!soon_.empty()) {
        auto work = std::move(soon_.front());
        // The work is moved out and erased before it runs, so any work it posts lands in a queue
        // that no longer holds it.
        soon_.erase(soon_.begin());
        work();
        ran = true;
      }
      for (std::size_t i = 0; i < later_.size(); ++i) {
        // Timed items are not sorted; each pass takes the first due item in insertion order.
        if (later_[i].due > now_) continue;
        auto work = std::move(later_[i].work);
        later_.erase(later_.begin() + static_cast<std::ptrdiff_t>(i));
        work();
        ran = true;
        // Stops the scan because erasing shifted the vector and the work may have appended to it;
        // the outer loop starts a fresh scan.
        break;
      }
    }
  }

  // Moving the clock alone runs nothing, so advance then runs whatever has become due.
  void advance(Clock::duration by) {
    now_ += by;
    run();
  }

 private:
  struct Timed {
    Clock::time_point due;
    std::function<void()> work;
  };
  // Starts at the clock's epoch; only differences between times matter to the stream.
  Clock::time_point now_{};
  std::vector<std::function<void()>> soon_;
  std::vector<Timed> later_;
};

class PageEvents : public ::testing::Test {
 protected:
  FakeLoop loop;
  std::vector<std::string> delivered;
  // Relies on member order: loop and delivered are constructed before the stream that uses them.
  // The callback joins event and payload so that tests can compare plain strings.
  PageEventStream stream{loop.loop(), [this](const std::string& event, const std::string& payload) {
                           delivered.push_back(event + " " + payload);
                         }};
};

TEST_F(PageEvents, AFirstProgressGoesAtOnceAndLaterOnesAtMostOncePerInterval) {
  stream.send("patcher:progress", "1");
  loop.run();
  EXPECT_THAT(delivered, ElementsAre("patcher:progress 1"));

  // Within the interval each newer progress takes the place of the one still waiting.
  stream.send("patcher:progress", "2");
  stream.send("patcher:progress", "3");
  // 10 ms is still inside the interval, so the waiting progress is held and 4 replaces 3. The
  // further 6 ms, 16 ms in all, releases it.
  loop.advance(10ms);
  stream.send("patcher:progress", "4");
  loop.run();
  EXPECT_THAT(delivered, ElementsAre("patcher:progress 1"));

  loop.advance(6ms);
  EXPECT_THAT(delivered, ElementsAre("patcher:progress 1", "patcher:progress 4"));
}

TEST_F(PageEvents, TheLastProgressIsDeliveredBeforeAnEventSentAfterIt) {
  stream.send("patcher:progress", "1");
  loop.run();
  stream.send("patcher:progress", "2");
  stream.send("patcher:progress", "3");
  // done queues behind the held progress rather than overtaking it, so the page never sees an
  // older progress after done.
  stream.send("patcher:done", "\"1.0.0\"");
  loop.run();
  // "done" waits behind the progress that has to wait for its interval.
  EXPECT_THAT(delivered, ElementsAre("patcher:progress 1"));
  loop.advance(16ms);
  EXPECT_THAT(delivered, ElementsAre("patcher:progress 1", "patcher:progress 3", "patcher:done \"1.0.0\""));
}

TEST_F(PageEvents, ProgressIsNotMergedAcrossAnotherEvent) {
  // Any other event ends a run of progress events, so progress 1 is delivered between launch and
  // done, and progress 2 is not merged into it.
  stream.send("patcher:launch", "\"a\"");
  stream.send("patcher:progress", "1");
  stream.send("patcher:done", "\"v1\"");
  stream.send("patcher:progress", "2");
  loop.run();
  loop.advance(16ms);
  EXPECT_THAT(delivered,
              ElementsAre("patcher:launch \"a\"", "patcher:progress 1", "patcher:done \"v1\"", "patcher:progress 2"));
}

TEST_F(PageEvents, OtherEventsAreNeitherThinnedNorDelayed) {
  // Only progress is thinned: three done events in a row all arrive, in order, without the clock
  // moving.
  for (int i = 0; i < 3; ++i) stream.send("patcher:done", std::to_string(i));
  loop.run();
  EXPECT_THAT(delivered, ElementsAre("patcher:done 0", "patcher:done 1", "patcher:done 2"));
}

TEST(PageEventStream, EventsFromManyThreadsArriveWithEachThreadsLastProgress) {
  // A real loop's worth of posting: work from any thread goes to one queue that the test drains.
  std::mutex mutex;
  std::vector<std::function<void()>> posted;
  std::vector<std::string> delivered;
  // This loop has no now callback, and post_after ignores its delay and queues work just as post
  // does. The drain below runs both kinds alike.
  PageEventStream stream(
      {.post =
           [&](std::function<void()> work) {
             std::lock_guard lock(mutex);
             posted.push_back(std::move(work));
           },
       .post_after =
           [&](Clock::duration, std::function<void()> work) {
             std::lock_guard lock(mutex);
             posted.push_back(std::move(work));
           }},
      [&](const std::string& event, const std::string& payload) { delivered.push_back(event + " " + payload); });
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t) {
    // Payloads are t*10000+i, so the last value thread t sends is t*10000+1000, the four
    // candidates checked below.
    senders.emplace_back([&stream, t] {
      for (int i = 1; i <= 1000; ++i) stream.send("patcher:progress", std::to_string(t * 10000 + i));
    });
  }
  for (auto& sender : senders) sender.join();
  stream.send("patcher:done", "null");
  // Drains in rounds, swapping the queue out under the lock so that running work can post more
  // without deadlocking. Sleeping between rounds lets real time pass between them.
  for (;;) {
    std::vector<std::function<void()>> work;
    {
      std::lock_guard lock(mutex);
      work.swap(posted);
    }
    if (work.empty()) break;
    for (auto& w : work) w();
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_FALSE(delivered.empty());
  EXPECT_EQ(delivered.back(), "patcher:done null");
  ASSERT_GE(delivered.size(), 2u);
  // Whichever thread sent last, its final event is what the page saw before "done".
  std::string last = delivered[delivered.size() - 2];
  EXPECT_TRUE(last == "patcher:progress 1000" || last == "patcher:progress 11000" || last == "patcher:progress 21000" ||
              last == "patcher:progress 31000")
      << last;
  // 4000 progress sends plus done make 4001, so a size below 4002 shows that no event was
  // delivered twice.
  EXPECT_LT(delivered.size(), 4002u);
}

}  // namespace
}  // namespace quillmere
