#pragma once

#include "platform/platform.h"

// The event loop's queue of posted work: post_to_event_loop() and post_to_event_loop_after() in platform.h.
namespace quillmere::platform::gtk {

// The application is quitting: work still queued, and whatever is posted from now on, is dropped instead of
// run, so that a task's late answer or event never reaches a window that is going away.
void drop_posted_work();

}  // namespace quillmere::platform::gtk
