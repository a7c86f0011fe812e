#include "platform/platform.h"

#include <gio/gio.h>

#include <algorithm>
#include <string_view>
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
    <method name="Open">
      <arg name="uris" type="as" direction="in"/><arg name="platform_data" type="a{sv}" direction="in"/>
    </method>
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

// The platform data's keys for the tokens, as the desktop's own applications pass them.
constexpr const char* activation_token_key = "activation-token";
constexpr const char* desktop_startup_id_key = "desktop-startup-id";
// A caller on the bus may send anything: an open asks for one page, so a few URIs are plenty, and a token is a
// short printable name.
constexpr std::size_t max_uris = 8;
constexpr std::size_t max_token_length = 256;

bool is_plausible_token(std::string_view token) {
  return !token.empty() && token.size() <= max_token_length &&
         std::ranges::all_of(token, [](char c) { return c > ' ' && c < 0x7f; });
}

std::string token_in(GVariant* platform_data, const char* key) {
  const gchar* token = nullptr;
  if (!g_variant_lookup(platform_data, key, "&s", &token) || !is_plausible_token(token)) return {};
  return token;
}

// Activate(a{sv}) and Open(as, a{sv}) alike: GDBus has checked the parameters against the description.
Activation activation_from(std::string_view method, GVariant* parameters) {
  Activation activation;
  gsize data_index = 0;
  if (method == "Open") {
    GVariantPtr uris(g_variant_get_child_value(parameters, 0));
    gsize count = std::min<gsize>(g_variant_n_children(uris.get()), max_uris);
    for (gsize i = 0; i < count; ++i) {
      GVariantPtr uri(g_variant_get_child_value(uris.get(), i));
      gsize length = 0;
      const gchar* text = g_variant_get_string(uri.get(), &length);
      activation.uris.emplace_back(text, length);
    }
    data_index = 1;
  }
  GVariantPtr platform_data(g_variant_get_child_value(parameters, data_index));
  activation.tokens.activation_token = token_in(platform_data.get(), activation_token_key);
  activation.tokens.desktop_startup_id = token_in(platform_data.get(), desktop_startup_id_key);
  return activation;
}

// This start's request to the running launcher, with the tokens that the desktop gave this start.
GVariant* start_request(const std::vector<std::string>& uris) {
  GVariantBuilder platform_data;
  g_variant_builder_init(&platform_data, G_VARIANT_TYPE_VARDICT);
  for (auto [variable, key] : {std::pair{"XDG_ACTIVATION_TOKEN", activation_token_key},
                               std::pair{"DESKTOP_STARTUP_ID", desktop_startup_id_key}}) {
    const char* token = g_getenv(variable);
    if (token && is_plausible_token(token)) {
      g_variant_builder_add(&platform_data, "{sv}", key, g_variant_new_string(token));
    }
  }
  GVariant* data = g_variant_builder_end(&platform_data);
  if (uris.empty()) return g_variant_new("(@a{sv})", data);
  std::vector<const gchar*> texts;
  texts.reserve(uris.size() + 1);
  for (const std::string& uri : uris) texts.push_back(uri.c_str());
  texts.push_back(nullptr);
  return g_variant_new("(^as@a{sv})", texts.data(), data);
}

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

  void on_activate(std::function<void(const Activation&)> handler) override { on_activate_ = std::move(handler); }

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
                             const gchar* /*interface*/, const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self) {
    // GDBus has refused every method but Activate and Open already, and every other signature.
    Activation activation = activation_from(method, parameters);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    auto& claim = *static_cast<BusInstanceClaim*>(self);
    if (claim.on_activate_) claim.on_activate_(activation);
  }

  GObjectPtr<GDBusConnection> connection_;
  std::string name_;
  GNodeInfoPtr introspection_;
  guint registration_ = 0;
  bool owns_name_ = false;
  std::function<void(const Activation&)> on_activate_;
};

// Errors that say the holder is gone, so that the name may be free now.
bool holder_left(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY);
}

}  // namespace

Result<InstanceOutcome, std::string> claim_single_instance(std::string_view application_id,
                                                           const std::vector<std::string>& uris) {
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

    GVariantPtr reply(g_dbus_connection_call_sync(connection.get(), name.c_str(), object_path_for(name).c_str(),
                                                  application_interface, uris.empty() ? "Activate" : "Open",
                                                  start_request(uris), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                                                  nullptr, &raw_error));
    error.reset(raw_error);
    if (reply) return InstanceOutcome(ActivatedRunningInstance{});
    if (!holder_left(error.get()) || attempt == attempts) {
      return Failure{"the running launcher did not answer: " + message_of(error)};
    }
  }
}

}  // namespace quillmere::platform
