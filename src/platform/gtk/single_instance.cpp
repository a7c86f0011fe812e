#include "platform/platform.h"

#include <gio/gio.h>

#include <algorithm>
#include <utility>

#include "platform/gtk/bus_name.h"
#include "platform/gtk/glib_ptr.h"

namespace quillmere::platform {
namespace {

using gtk::GErrorPtr;
using gtk::GNodeInfoPtr;
using gtk::GObjectPtr;
using gtk::GVariantPtr;
using gtk::request_bus_name;

constexpr const char* application_interface = "org.freedesktop.Application";
constexpr const char* application_introspection = R"xml(<node>
  <interface name="org.freedesktop.Application">
    <method name="Activate"><arg name="platform_data" type="a{sv}" direction="in"/></method>
  </interface>
</node>)xml";

// The holder may quit between our finding the name taken and our call reaching it; the name is then free.
constexpr int attempts = 3;

// The desktop's convention: "com.quillmere.launcher" serves at "/com/quillmere/launcher".
std::string object_path_for(std::string_view application_id) {
  std::string path = "/" + std::string(application_id);
  std::replace(path.begin(), path.end(), '.', '/');
  return path;
}

std::string message_of(const GErrorPtr& error) { return error ? error->message : "unknown error"; }

class BusInstanceClaim final : public InstanceClaim {
 public:
  BusInstanceClaim(GObjectPtr<GDBusConnection> connection, std::string name)
      : connection_(std::move(connection)), name_(std::move(name)) {}
  BusInstanceClaim(const BusInstanceClaim&) = delete;
  BusInstanceClaim& operator=(const BusInstanceClaim&) = delete;
  ~BusInstanceClaim() override {
    if (owns_name_) {
      g_dbus_connection_call(connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "ReleaseName", g_variant_new("(s)", name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                             nullptr, nullptr, nullptr);
    }
    if (registration_ != 0) g_dbus_connection_unregister_object(connection_.get(), registration_);
  }

  void on_activate(std::function<void()> handler) override { on_activate_ = std::move(handler); }

  // The object is served before the name is taken, so that a start that finds the name can call it at once.
  Result<void, std::string> serve() {
    GError* raw_error = nullptr;
    introspection_.reset(g_dbus_node_info_new_for_xml(application_introspection, &raw_error));
    GErrorPtr error(raw_error);
    if (!introspection_) return Failure{"cannot describe the application on the session bus: " + message_of(error)};
    static const GDBusInterfaceVTable vtable = {&BusInstanceClaim::on_method_call, nullptr, nullptr, {}};
    registration_ =
        g_dbus_connection_register_object(connection_.get(), object_path_for(name_).c_str(),
                                          introspection_->interfaces[0], &vtable, this, nullptr, &raw_error);
    error.reset(raw_error);
    if (registration_ == 0) return Failure{"cannot serve the application on the session bus: " + message_of(error)};
    return {};
  }

  // True when this process now holds the name, false when another one does.
  Result<bool, std::string> take_name() {
    auto owned = request_bus_name(connection_.get(), name_);
    if (!owned) return Failure{"cannot take the D-Bus name " + name_ + ": " + owned.error()};
    owns_name_ = *owned;
    return owns_name_;
  }

 private:
  static void on_method_call(GDBusConnection*, const gchar* /*sender*/, const gchar* /*path*/,
                             const gchar* /*interface*/, const gchar* /*method*/, GVariant* /*parameters*/,
                             GDBusMethodInvocation* invocation, gpointer self) {
    // Activate is the interface's only method, so GDBus has refused every other name already.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    auto& claim = *static_cast<BusInstanceClaim*>(self);
    if (claim.on_activate_) claim.on_activate_();
  }

  GObjectPtr<GDBusConnection> connection_;
  std::string name_;
  GNodeInfoPtr introspection_;
  guint registration_ = 0;
  bool owns_name_ = false;
  std::function<void()> on_activate_;
};

// Errors that say the holder is gone, so that the name may be free now.
bool holder_left(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY);
}

}  // namespace

Result<InstanceOutcome, std::string> claim_single_instance(std::string_view application_id) {
  GError* raw_error = nullptr;
  GObjectPtr<GDBusConnection> connection(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  GErrorPtr error(raw_error);
  if (!connection) return Failure{"cannot connect to the D-Bus session bus: " + message_of(error)};
  const std::string name(application_id);

  for (int attempt = 1;; ++attempt) {
    auto claim = std::make_unique<BusInstanceClaim>(GObjectPtr<GDBusConnection>(g_object_ref(connection.get())), name);
    if (auto served = claim->serve(); !served) return Failure{std::move(served).error()};
    auto taken = claim->take_name();
    if (!taken) return Failure{std::move(taken).error()};
    if (*taken) return InstanceOutcome(std::unique_ptr<InstanceClaim>(std::move(claim)));
    claim.reset();

    GVariant* no_platform_data = g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0);
    GVariantPtr reply(g_dbus_connection_call_sync(connection.get(), name.c_str(), object_path_for(name).c_str(),
                                                  application_interface, "Activate",
                                                  g_variant_new("(@a{sv})", no_platform_data), nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, &raw_error));
    error.reset(raw_error);
    if (reply) return InstanceOutcome(ActivatedRunningInstance{});
    if (!holder_left(error.get()) || attempt == attempts) {
      return Failure{"the running launcher did not answer: " + message_of(error)};
    }
  }
}

}  // namespace quillmere::platform
