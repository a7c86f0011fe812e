#pragma once

#include <gio/gio.h>

#include <string>

#include "core/result.h"

namespace quillmere::platform::gtk {

// Asks the bus for a well-known name without queueing behind its owner: true when this connection now owns
// the name, false when another one does; a failed request gives the bus's own description.
Result<bool, std::string> request_bus_name(GDBusConnection* connection, const std::string& name);

}  // namespace quillmere::platform::gtk
