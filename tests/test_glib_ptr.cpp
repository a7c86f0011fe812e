/*
 * Checks two wrappers from glib_ptr.h against GLib's own reference counting. A moved GObject
 * pointer must drop exactly the one reference it holds, and dropping a source pointer must take an
 * attached source off its context.
 */
#include <gtest/gtest.h>

#include <utility>

#include "platform/gtk/glib_ptr.h"

namespace quillmere::platform::gtk {
namespace {

TEST(GObjectPtr, DropsExactlyTheReferenceItHolds) {
  GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  gpointer alive = object;
  g_object_add_weak_pointer(object, &alive);
  g_object_ref(object);  // the test's own, so that a second release would show

  // The test expects first to take over the reference g_object_new returned. With the test's extra
  // reference the count is two, so one release leaves the weak pointer set and two releases would
  // clear it.
  GObjectPtr<GObject> first(object);
  GObjectPtr<GObject> second(std::move(first));
  first.reset();
  second.reset();
  EXPECT_EQ(alive, object) << "the pointer released a reference it did not hold";

  g_object_unref(object);
  EXPECT_EQ(alive, nullptr) << "the pointer kept its reference";
}

TEST(GSourcePtr, DroppingAnAttachedSourceDetachesIt) {
  GMainContextPtr context(g_main_context_new());
  bool ran = false;
  {
    GSourcePtr idle(g_idle_source_new());
    g_source_set_callback(
        idle.get(),
        [](gpointer flag) {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &ran, nullptr);
    g_source_attach(idle.get(), context.get());
  }
  // Dispatches every ready source without blocking until none is left. A source that was detached
  // never dispatches, so the flag stays false.
  while (g_main_context_iteration(context.get(), FALSE)) {
  }
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace quillmere::platform::gtk
