#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace quillmere::platform::gtk {

// Runs `script` in the page that `view` shows, without waiting for its result; only on the event loop.
void run_page_script(WebKitWebView* view, const std::string& script);

// The script that hands `event` with its payload to the listeners of the page's bridge.
std::string page_event_script(std::string_view event, const std::string& payload_json);

// Carries one answer back to the page that asked, on the event loop, whichever thread answers.
class PageResponder final : public Responder {
 public:
  PageResponder(WebKitWebView* view, std::string id);
  PageResponder(const PageResponder&) = delete;
  PageResponder& operator=(const PageResponder&) = delete;
  ~PageResponder() override;

  void resolve(std::string json) override;
  void reject(std::string json) override;

 private:
  void answer(bool ok, const std::string& json);

  WebKitWebView* view_;
  std::string id_;
};

}  // namespace quillmere::platform::gtk
