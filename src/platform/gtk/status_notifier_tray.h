#pragma once

#include <memory>
#include <string>

#include "core/result.h"
#include "platform/platform.h"

namespace quillmere::platform::gtk {

// The tray icon as a StatusNotifierItem with a dbusmenu menu on the D-Bus session bus, served from
// the GLib main context of the calling thread. The item registers with the StatusNotifierWatcher
// whenever one appears, so a tray host that starts (or restarts) after the launcher still shows it, and
// is shown as long as that watcher says a host is registered.
// The handlers run on that main context and must not destroy the tray. The error is a sentence fit to
// end start-up with. Only one tray can exist in a process at a time.
Result<std::unique_ptr<Tray>, std::string> create_status_notifier_tray(TrayConfig config);

}  // namespace quillmere::platform::gtk
