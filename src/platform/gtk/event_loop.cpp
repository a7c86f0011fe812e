#include "platform/gtk/event_loop.h"

#include <glib.h>

#include <atomic>
#include <utility>

namespace quillmere::platform {
namespace {

std::atomic<bool> quitting{false};

gboolean run_posted(gpointer data) {
  if (!quitting.load()) (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_event_loop(std::function<void()> work) {
  // An idle source only ever runs when the loop dispatches it; g_main_context_invoke would instead run the
  // work at once on a thread that owns, or manages to acquire, the context.
  g_idle_add_full(G_PRIORITY_DEFAULT, &run_posted, new std::function<void()>(std::move(work)), &delete_posted);
}

void post_to_event_loop_after(std::chrono::milliseconds delay, std::function<void()> work) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), &run_posted,
                     new std::function<void()>(std::move(work)), &delete_posted);
}

void gtk::drop_posted_work() { quitting.store(true); }

}  // namespace quillmere::platform
