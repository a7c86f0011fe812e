#pragma once

#include <chrono>
#include <functional>

namespace quillmere::platform::gtk {

// Queues `work` to run on the event loop's thread, in order of arrival; callable from any thread. It is
// never run in place, not even when the caller could take the loop over (its own thread, or a worker once
// the loop has stopped): windows and pages may only be touched by the loop while it runs.
void post_to_event_loop(std::function<void()> work);

// Queues `work` to run on the event loop's thread once `delay` has passed; callable from any thread.
void post_to_event_loop_after(std::chrono::milliseconds delay, std::function<void()> work);

// The application is quitting: work still queued, and whatever is posted from now on, is dropped instead of
// run, so that a task's late answer or event never reaches a window that is going away.
void drop_posted_work();

}  // namespace quillmere::platform::gtk
