#pragma once

#include <webkit2/webkit2.h>

#include <functional>

// Only in a build made for end-to-end runs (QUILLMERE_WEBDRIVER): a remote-control channel has no place in a
// launcher that players run.
namespace quillmere::platform::gtk {

// Lets WebKitWebDriver drive the launcher. `context` accepts automation sessions, and each session is handed
// the view that `driven_view` answers with instead of a view of its own, so that what is driven is the page
// as players get it: in its window, from its own scheme, with its bridge.
void accept_automation(WebKitWebContext* context, std::function<WebKitWebView*()> driven_view);

}  // namespace quillmere::platform::gtk
