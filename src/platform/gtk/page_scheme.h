#pragma once

#include <webkit2/webkit2.h>

namespace quillmere::platform::gtk {

// Serves the page from the asset table under quillmere://, a scheme the context treats as secure and
// open to CORS like https; every response carries the table's Content-Security-Policy.
void serve_page_scheme(WebKitWebContext* context);

}  // namespace quillmere::platform::gtk
