/*
 * Builds the scripts that carry events and answers into the page's bridge object and runs them in
 * a WebKit view. A PageResponder holds its own reference on the view from construction, and each
 * answer takes one more for its posted work, so the view is still alive when the queued script
 * runs. The destructor hands its last release to the event loop instead of releasing on its own
 * thread.
 */
#include "platform/gtk/page_responder.h"

#include <utility>

#include "core/json_text.h"
#include "platform/gtk/event_loop.h"

namespace quillmere::platform::gtk {

void run_page_script(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

std::string page_event_script(std::string_view event, const std::string& payload_json) {
  // The leading test turns the script into a no-op on a page without the bridge; the event name is
  // quoted as JSON, while the payload is spliced in as written and so must already be JSON.
  return "window.__QUILLMERE_NATIVE__&&window.__QUILLMERE_NATIVE__.emit(" + to_json_string(event) + "," + payload_json +
         ")";
}

PageResponder::PageResponder(WebKitWebView* view, std::string id)
    : view_(WEBKIT_WEB_VIEW(g_object_ref(view))), id_(std::move(id)) {}

// A responder may be dropped on any thread, but the view may only be released on the event loop.
PageResponder::~PageResponder() {
  WebKitWebView* view = view_;
  post_to_event_loop([view] { g_object_unref(view); });
}

void PageResponder::resolve(std::string json) { answer(true, json); }
void PageResponder::reject(std::string json) { answer(false, json); }

void PageResponder::answer(bool ok, const std::string& json) {
  // Same layout as an event: the id is quoted, `ok` becomes a JS boolean, and `json` goes in
  // unquoted.
  std::string script = "window.__QUILLMERE_NATIVE__&&window.__QUILLMERE_NATIVE__.reply(" + to_json_string(id_) + "," +
                       (ok ? "true" : "false") + "," + json + ")";
  // This reference belongs to the posted work and is dropped right after the script runs.
  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_ref(view_));
  post_to_event_loop([view, script = std::move(script)] {
    run_page_script(view, script);
    g_object_unref(view);
  });
}

}  // namespace quillmere::platform::gtk
