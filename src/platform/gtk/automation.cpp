#include "platform/gtk/automation.h"

#include <string>
#include <utility>

#include "core/app_id.h"
#include "core/version.h"

namespace quillmere::platform::gtk {
namespace {

using DrivenView = std::function<WebKitWebView*()>;

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer driven_view) {
  return (*static_cast<DrivenView*>(driven_view))();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer driven_view) {
  // The driver reports these as the session's browser name and version.
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(kProductName).c_str());
  webkit_application_info_set_version(info, kVersionMajor, kVersionMinor, kVersionPatch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&on_create_web_view), driven_view);
}

}  // namespace

void accept_automation(WebKitWebContext* context, std::function<WebKitWebView*()> driven_view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  // The context lives as long as the application, and so does what its handler reads.
  auto* view = new DrivenView(std::move(driven_view));
  g_signal_connect_data(
      context, "automation-started", G_CALLBACK(&on_automation_started), view,
      [](gpointer data, GClosure*) { delete static_cast<DrivenView*>(data); }, GConnectFlags{});
}

}  // namespace quillmere::platform::gtk
