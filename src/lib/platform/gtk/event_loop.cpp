#include "lib/platform/gtk/event_loop.h"

#include <glib.h>

#include <atomic>
#include <utility>

namespace quillmere::platform::gtk {
namespace {

std::atomic<bool> quitting{false};

}  // namespace

void post_to_event_loop(std::function<void()> work) {
  auto* task = new std::function<void()>(std::move(work));
  // An idle source only ever runs when the loop dispatches it; g_main_context_invoke would instead run the
  // work at once on a thread that owns, or manages to acquire, the context.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        if (!quitting.load()) (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void drop_posted_work() { quitting.store(true); }

}  // namespace quillmere::platform::gtk
