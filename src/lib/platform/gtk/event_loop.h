#pragma once

#include <functional>

namespace quillmere::platform::gtk {

// Runs `work` on the event loop's thread, in order of arrival, from any thread.
void post_to_event_loop(std::function<void()> work);

}  // namespace quillmere::platform::gtk
