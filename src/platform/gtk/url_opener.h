#pragma once

#include <string>

namespace quillmere::platform::gtk {

// Hands `url` to the desktop's default handler for it and returns at once; the handler is looked up and
// started from the calling thread's main context, so that context must run for it to open. A URL that
// the page may not open is dropped. A handler that cannot be found or started is not reported: by then
// the caller has long moved on.
void open_with_default_handler(const std::string& url);

}  // namespace quillmere::platform::gtk
