#include "lib/platform/gtk/event_loop.h"

#include <glib.h>

#include <utility>

namespace quillmere::platform::gtk {

void post_to_event_loop(std::function<void()> work) {
  auto* task = new std::function<void()>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace quillmere::platform::gtk
