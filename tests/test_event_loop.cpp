#include <gtest/gtest.h>

#include <glib.h>

#include <mutex>
#include <thread>
#include <vector>

#include "platform/gtk/event_loop.h"

namespace quillmere::platform::gtk {
namespace {

// Runs whatever the default context has ready, as one turn of the event loop would.
void run_ready_work() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(PostToEventLoop, WorkPostedFromAWorkerRunsOnlyOnTheLoopsThread) {
  // Nothing owns the context here, as after the loop has stopped: the worker could take it over.
  std::thread::id ran_on;
  std::thread worker([&] { post_to_event_loop([&] { ran_on = std::this_thread::get_id(); }); });
  worker.join();
  EXPECT_EQ(ran_on, std::thread::id()) << "the work ran in place on the worker";

  run_ready_work();
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(PostToEventLoop, WorkPostedOnTheLoopsThreadWaitsForTheNextTurn) {
  ASSERT_TRUE(g_main_context_acquire(nullptr));
  bool ran = false;
  post_to_event_loop([&] { ran = true; });
  EXPECT_FALSE(ran) << "the work ran inside the caller";
  run_ready_work();
  EXPECT_TRUE(ran);
  g_main_context_release(nullptr);
}

TEST(PostToEventLoop, WorkRunsInOrderOfArrival) {
  std::mutex mutex;
  std::vector<int> posted;
  std::vector<int> ran;
  std::vector<std::thread> workers;
  for (int worker = 0; worker < 4; ++worker) {
    workers.emplace_back([&, worker] {
      for (int i = 0; i < 250; ++i) {
        std::lock_guard lock(mutex);
        int item = worker * 1000 + i;
        posted.push_back(item);
        post_to_event_loop([&ran, item] { ran.push_back(item); });
      }
    });
  }
  for (auto& worker : workers) worker.join();
  run_ready_work();
  EXPECT_EQ(ran, posted);
}

// Dropping is for good, so this runs last.
TEST(PostToEventLoop, OnceQuittingQueuedAndLaterWorkIsDropped) {
  int ran = 0;
  post_to_event_loop([&] { ++ran; });
  drop_posted_work();
  std::thread worker([&] { post_to_event_loop([&] { ++ran; }); });
  worker.join();
  post_to_event_loop([&] { ++ran; });
  run_ready_work();
  EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace quillmere::platform::gtk
