#include "platform/gtk/status_notifier_tray.h"

#include <gio/gio.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gtk/bus_name.h"
#include "platform/gtk/glib_ptr.h"

namespace quillmere::platform::gtk {
namespace {

constexpr const char* item_interface = "org.kde.StatusNotifierItem";
// A watcher that is handed a bus name looks for the item at this path.
constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* menu_path = "/MenuBar";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";

constexpr const char* item_introspection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  </interface>
</node>)xml";

// Undoes one registration on the bus (an exported object, an owned name, a name watch) when dropped.
class Registration {
 public:
  Registration() = default;
  explicit Registration(std::function<void()> undo) : undo_(std::move(undo)) {}
  Registration(const Registration&) = delete;
  Registration& operator=(Registration&& other) noexcept {
    release();
    undo_ = std::exchange(other.undo_, nullptr);
    return *this;
  }
  ~Registration() { release(); }

 private:
  void release() {
    if (undo_) std::exchange(undo_, nullptr)();
  }
  std::function<void()> undo_;
};

// Several trays in one process need names of their own, even though only one can be exported at a time.
std::string next_item_name() {
  static std::atomic<int> next_number{1};
  return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(next_number++);
}

Result<void, std::string> check_icon(const TrayIconImage& icon) {
  const bool sized =
      icon.width > 0 && icon.height > 0 && icon.rgba.size() == std::size_t(icon.width) * std::size_t(icon.height) * 4;
  if (sized) return {};
  return Failure{"the tray icon image is " + std::to_string(icon.width) + "x" + std::to_string(icon.height) +
                 " pixels but holds " + std::to_string(icon.rgba.size()) + " bytes"};
}

// The protocol takes each pixel as a 32-bit ARGB word in network byte order: alpha, red, green, blue.
GVariant* icon_pixmaps(const std::optional<TrayIconImage>& icon) {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  if (icon) {
    std::vector<std::uint8_t> argb(icon->rgba.size());
    for (std::size_t pixel = 0; pixel < argb.size(); pixel += 4) {
      argb[pixel] = icon->rgba[pixel + 3];
      argb[pixel + 1] = icon->rgba[pixel];
      argb[pixel + 2] = icon->rgba[pixel + 1];
      argb[pixel + 3] = icon->rgba[pixel + 2];
    }
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&pixmaps, "(ii@ay)", icon->width, icon->height, bytes);
  }
  return g_variant_builder_end(&pixmaps);
}

// dbusmenu reads a single underscore as the mark of an access key; the menu shows its texts as written.
std::string menu_label(std::string_view text) {
  std::string label;
  for (char character : text) {
    if (character == '_') label += '_';
    label += character;
  }
  return label;
}

class StatusNotifierTray;

// One menu item with the launcher's id for it. It stops reporting clicks when dropped, because the
// menu server may still hold the item and deliver a click queued before the tray went away.
class MenuEntry {
 public:
  MenuEntry(StatusNotifierTray& tray, const TrayMenuItem& item)
      : tray_(tray), id_(item.id), item_(dbusmenu_menuitem_new()) {
    dbusmenu_menuitem_property_set(item_.get(), DBUSMENU_MENUITEM_PROP_LABEL, menu_label(item.text).c_str());
    activated_handler_ = g_signal_connect(item_.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                                          G_CALLBACK(&MenuEntry::on_activated), this);
  }
  MenuEntry(const MenuEntry&) = delete;
  MenuEntry& operator=(const MenuEntry&) = delete;
  ~MenuEntry() { g_signal_handler_disconnect(item_.get(), activated_handler_); }

  DbusmenuMenuitem* item() const { return item_.get(); }

 private:
  static void on_activated(DbusmenuMenuitem*, guint /*timestamp*/, gpointer entry);

  StatusNotifierTray& tray_;
  std::string id_;
  GObjectPtr<DbusmenuMenuitem> item_;
  gulong activated_handler_ = 0;
};

class StatusNotifierTray final : public Tray {
 public:
  static Result<std::unique_ptr<Tray>, std::string> create(TrayConfig config) {
    if (config.icon) {
      if (auto checked = check_icon(*config.icon); !checked) return Failure{std::move(checked).error()};
    }
    GError* raw_error = nullptr;
    GObjectPtr<GDBusConnection> connection(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
    if (!connection) {
      GErrorPtr error(raw_error);
      return Failure{std::string("cannot connect to the D-Bus session bus for the tray icon: ") + error->message};
    }
    std::unique_ptr<StatusNotifierTray> tray(new StatusNotifierTray(std::move(config), std::move(connection)));
    if (auto exported = tray->export_item(); !exported) return Failure{std::move(exported).error()};
    if (auto owned = tray->own_name(); !owned) return Failure{std::move(owned).error()};
    tray->export_menu();
    tray->watch_for_watcher();
    return std::unique_ptr<Tray>(std::move(tray));
  }

  StatusNotifierTray(const StatusNotifierTray&) = delete;
  StatusNotifierTray& operator=(const StatusNotifierTray&) = delete;
  // The answers still on their way refer to this tray, so they are cancelled before anything else goes.
  ~StatusNotifierTray() override { g_cancellable_cancel(pending_calls_.get()); }

  bool is_shown() const override { return host_registered_; }

  void choose(const std::string& item_id) {
    if (config_.on_menu_item) config_.on_menu_item(item_id);
  }

 private:
  StatusNotifierTray(TrayConfig config, GObjectPtr<GDBusConnection> connection)
      : config_(std::move(config)),
        connection_(std::move(connection)),
        name_(next_item_name()),
        icon_pixmaps_(g_variant_ref_sink(icon_pixmaps(config_.icon))) {}

  Result<void, std::string> export_item() {
    GError* raw_error = nullptr;
    introspection_.reset(g_dbus_node_info_new_for_xml(item_introspection, &raw_error));
    GErrorPtr error(raw_error);
    if (!introspection_) return Failure{std::string("cannot describe the tray icon: ") + error->message};

    static const GDBusInterfaceVTable vtable = {
        &StatusNotifierTray::on_method_call, &StatusNotifierTray::on_get_property, nullptr, {}};
    const guint id = g_dbus_connection_register_object(connection_.get(), item_path, introspection_->interfaces[0],
                                                       &vtable, this, nullptr, &raw_error);
    error.reset(raw_error);
    if (id == 0) return Failure{std::string("cannot show the tray icon on the D-Bus session bus: ") + error->message};
    exported_item_ =
        Registration([connection = connection_.get(), id] { g_dbus_connection_unregister_object(connection, id); });
    return {};
  }

  Result<void, std::string> own_name() {
    auto owned = request_bus_name(connection_.get(), name_);
    if (!owned) return Failure{"cannot take the D-Bus name " + name_ + " for the tray icon: " + owned.error()};
    if (!*owned) return Failure{"the D-Bus name " + name_ + " for the tray icon is taken"};
    owned_name_ = Registration([connection = connection_.get(), name = name_] {
      g_dbus_connection_call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "ReleaseName", g_variant_new("(s)", name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                             nullptr, nullptr, nullptr);
    });
    return {};
  }

  void export_menu() {
    GObjectPtr<DbusmenuMenuitem> root(dbusmenu_menuitem_new());
    for (const TrayMenuItem& item : config_.menu) {
      menu_entries_.push_back(std::make_unique<MenuEntry>(*this, item));
      dbusmenu_menuitem_child_append(root.get(), menu_entries_.back()->item());
    }
    menu_server_.reset(dbusmenu_server_new(menu_path));
    dbusmenu_server_set_root(menu_server_.get(), root.get());
  }

  void watch_for_watcher() {
    const guint id = g_bus_watch_name_on_connection(connection_.get(), watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                    &StatusNotifierTray::on_watcher_appeared,
                                                    &StatusNotifierTray::on_watcher_vanished, this, nullptr);
    watcher_watch_ = Registration([id] { g_bus_unwatch_name(id); });
    const guint subscription = g_dbus_connection_signal_subscribe(
        connection_.get(), watcher_name, watcher_name, nullptr, watcher_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &StatusNotifierTray::on_watcher_signal, this, nullptr);
    host_signals_ = Registration([connection = connection_.get(), subscription] {
      g_dbus_connection_signal_unsubscribe(connection, subscription);
    });
  }

  // Called again for every watcher that appears later, so that a restarted tray host shows the icon too.
  static void on_watcher_appeared(GDBusConnection*, const gchar* /*name*/, const gchar* /*owner*/, gpointer tray) {
    static_cast<StatusNotifierTray*>(tray)->ask_for_host(true);
  }

  static void on_watcher_vanished(GDBusConnection*, const gchar* /*name*/, gpointer tray) {
    static_cast<StatusNotifierTray*>(tray)->host_registered_ = false;
  }

  static void on_watcher_signal(GDBusConnection*, const gchar* /*sender*/, const gchar* /*path*/,
                                const gchar* /*interface*/, const gchar* signal, GVariant* /*parameters*/,
                                gpointer tray) {
    const std::string_view name(signal);
    if (name == "StatusNotifierHostRegistered" || name == "StatusNotifierHostUnregistered") {
      // One host leaving may leave others, so the watcher is asked rather than the signal believed.
      static_cast<StatusNotifierTray*>(tray)->ask_for_host(false);
    }
  }

  // Asks the watcher whether a host shows its items. A new watcher gets the item only after the answer, so
  // whoever sees the item registered knows that the tray has taken the answer in.
  void ask_for_host(bool then_register) {
    struct Asked {
      StatusNotifierTray* tray;
      bool then_register;
    };
    g_dbus_connection_call(
        connection_.get(), watcher_name, watcher_path, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", watcher_name, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, -1, pending_calls_.get(),
        [](GObject* connection, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
          GError* raw_error = nullptr;
          GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &raw_error));
          GErrorPtr error(raw_error);
          if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
          // A watcher that cannot say counts as one without a host: a window closed then quits, rather than
          // hiding where no one may bring it back.
          gboolean registered = FALSE;
          if (reply) {
            GVariant* raw_value = nullptr;
            g_variant_get(reply.get(), "(v)", &raw_value);
            GVariantPtr value(raw_value);
            if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN)) {
              registered = g_variant_get_boolean(value.get());
            }
          }
          asked->tray->host_registered_ = registered;
          if (asked->then_register) asked->tray->register_item();
        },
        new Asked{this, then_register});
  }

  void register_item() {
    g_dbus_connection_call(connection_.get(), watcher_name, watcher_path, watcher_name, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                           nullptr);
  }

  static void on_method_call(GDBusConnection*, const gchar* /*sender*/, const gchar* /*path*/,
                             const gchar* /*interface*/, const gchar* method, GVariant* /*parameters*/,
                             GDBusMethodInvocation* invocation, gpointer tray) {
    g_dbus_method_invocation_return_value(invocation, nullptr);
    const std::string_view name(method);
    // ContextMenu needs nothing from the launcher, because the host shows the exported menu itself.
    if (name == "Activate") static_cast<StatusNotifierTray*>(tray)->report({TrayEvent::Kind::Click});
    if (name == "SecondaryActivate") {
      static_cast<StatusNotifierTray*>(tray)->report({TrayEvent::Kind::Click, TrayEvent::Button::Middle});
    }
  }

  static GVariant* on_get_property(GDBusConnection*, const gchar* /*sender*/, const gchar* /*path*/,
                                   const gchar* /*interface*/, const gchar* property, GError** error, gpointer tray) {
    return static_cast<StatusNotifierTray*>(tray)->property(property, error);
  }

  GVariant* property(std::string_view name, GError** error) const {
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(config_.id.c_str());
    if (name == "Title") return g_variant_new_string(config_.tooltip.c_str());
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "IconName") return g_variant_new_string("");
    if (name == "IconPixmap") return g_variant_ref(icon_pixmaps_.get());
    if (name == "ToolTip") {
      return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                           config_.tooltip.c_str(), "");
    }
    // An item that is only a menu asks the host to open the menu on a left click instead of calling Activate.
    if (name == "ItemIsMenu") return g_variant_new_boolean(config_.menu_on_left_click);
    if (name == "Menu") return g_variant_new_object_path(menu_path);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "%s has no property %.*s", item_interface,
                int(name.size()), name.data());
    return nullptr;
  }

  void report(const TrayEvent& event) {
    if (config_.on_event) config_.on_event(event);
  }

  TrayConfig config_;
  GObjectPtr<GDBusConnection> connection_;
  std::string name_;
  GVariantPtr icon_pixmaps_;
  GNodeInfoPtr introspection_;
  std::vector<std::unique_ptr<MenuEntry>> menu_entries_;
  GObjectPtr<DbusmenuServer> menu_server_;
  // Dropped first, in this order: no new registration, then the name goes, then the object.
  Registration exported_item_;
  Registration owned_name_;
  Registration watcher_watch_;
  Registration host_signals_;
  GObjectPtr<GCancellable> pending_calls_{g_cancellable_new()};
  bool host_registered_ = false;
};

void MenuEntry::on_activated(DbusmenuMenuitem*, guint /*timestamp*/, gpointer entry) {
  auto& self = *static_cast<MenuEntry*>(entry);
  self.tray_.choose(self.id_);
}

}  // namespace

Result<std::unique_ptr<platform::Tray>, std::string> create_status_notifier_tray(platform::TrayConfig config) {
  return StatusNotifierTray::create(std::move(config));
}

}  // namespace quillmere::platform::gtk
