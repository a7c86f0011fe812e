/*
 * Calls the bus daemon's RequestName for a well-known name and answers whether this connection
 * came out as its primary owner.
 */
#include "platform/gtk/bus_name.h"

#include "platform/gtk/glib_ptr.h"

namespace quillmere::platform::gtk {

Result<bool, std::string> request_bus_name(GDBusConnection* connection, const std::string& name) {
  // These are the RequestName values from the D-Bus specification: flag 4 asks not to queue, and
  // reply 1 means primary owner. Every other reply gives false.
  constexpr guint32 do_not_queue = 4;
  constexpr guint32 primary_owner = 1;
  GError* raw_error = nullptr;
  GVariantPtr reply(
      g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "RequestName", g_variant_new("(su)", name.c_str(), do_not_queue),
                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw_error));
  GErrorPtr error(raw_error);
  if (!reply) return Failure{std::string(error ? error->message : "unknown error")};
  guint32 outcome = 0;
  g_variant_get(reply.get(), "(u)", &outcome);
  return outcome == primary_owner;
}

}  // namespace quillmere::platform::gtk
