/*
 * Acts as the tray watcher on the session bus so tests can see and drive the tray items that
 * register with it. start() builds a StatusNotifierWatcher whose Bus holds a private connection,
 * exports the watcher object and claims the well-known name, failing if another process already
 * owns it. Registrations arrive through the exported method and become Item records, each of which
 * is dropped when its bus name leaves the bus. Every outgoing call and every wait runs the
 * thread-default main context captured in serve(), so the tray and the watcher can share one
 * thread. The query methods look an item up by bus name, then call its properties, its activation
 * methods or its menu object.
 */
#include "support/status_notifier_watcher.h"

#include <chrono>
#include <thread>

#include <gio/gio.h>

#include <algorithm>
#include <utility>

#include "platform/gtk/glib_ptr.h"

namespace quillmere::testing {

using namespace platform::gtk;

namespace {

constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";
constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* menu_interface = "com.canonical.dbusmenu";
// Long enough for a launcher that is still starting under a virtual display; a call never waits longer.
constexpr int call_timeout_ms = 20000;

// Parsed once in serve(); only its first interface is exported, and the property getter below
// answers the three properties it declares.
constexpr const char* watcher_introspection = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)";

// Returns an owned reference, so callers need not unref children they only read.
GVariantPtr child(GVariant* container, std::size_t index) {
  return GVariantPtr(g_variant_get_child_value(container, index));
}

// When the property is absent or of another type the lookup leaves `value` untouched, so the
// result is an empty string; the default "&s" borrows the string, and "&o" reads an object path
// the same way.
std::string string_property(GVariant* properties, const char* name, const char* format = "&s") {
  const gchar* value = "";
  g_variant_lookup(properties, name, format, &value);
  return value;
}

// Each IconPixmap element is (width, height, bytes); children 0 and 1 give the size and child 2
// the pixel bytes, read as a fixed array of one-byte elements and copied out. A missing or
// mistyped property yields no icons.
std::vector<TrayItemIcon> icons_property(GVariant* properties) {
  std::vector<TrayItemIcon> icons;
  GVariantPtr pixmaps(g_variant_lookup_value(properties, "IconPixmap", G_VARIANT_TYPE("a(iiay)")));
  if (!pixmaps) return icons;
  for (std::size_t index = 0; index < g_variant_n_children(pixmaps.get()); ++index) {
    GVariantPtr pixmap = child(pixmaps.get(), index);
    GVariantPtr bytes = child(pixmap.get(), 2);
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes.get(), &size, 1));
    icons.push_back({g_variant_get_int32(child(pixmap.get(), 0).get()),
                     g_variant_get_int32(child(pixmap.get(), 1).get()), std::vector<std::uint8_t>(data, data + size)});
  }
  return icons;
}

std::string tooltip_title(GVariant* properties) {
  // The tooltip is (icon name, pixmaps, title, description), so child 2 is the title; a missing
  // tooltip gives an empty string.
  GVariantPtr tooltip(g_variant_lookup_value(properties, "ToolTip", G_VARIANT_TYPE("(sa(iiay)ss)")));
  if (!tooltip) return "";
  return g_variant_get_string(child(tooltip.get(), 2).get(), nullptr);
}

}  // namespace

// State of the watcher's own bus connection; `registration` and `owns_name` record what serve()
// reached, so the destructor undoes only those steps.
struct StatusNotifierWatcher::Bus {
  GMainContextPtr context;
  GObjectPtr<GDBusConnection> connection;
  GNodeInfoPtr introspection;
  guint registration = 0;
  bool owns_name = false;

  // Gives the name back before closing, so that a watcher started right after this one gets it.
  ~Bus() {
    // Unregistered first, so no method call reaches the watcher once teardown has begun.
    if (registration != 0) g_dbus_connection_unregister_object(connection.get(), registration);
    if (owns_name) {
      // Sent synchronously with the default timeout; the reply is wrapped only so that it is
      // released.
      GVariantPtr(g_dbus_connection_call_sync(connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", watcher_name),
                                              nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    }
    if (connection) g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
  }
};

// One registered item: the bus name it is keyed by, the object path to call, and the id of the
// watch that removes it when the name vanishes.
struct StatusNotifierWatcher::Item {
  std::string bus_name;
  std::string object_path;
  guint watch = 0;

  Item(std::string bus_name, std::string object_path)
      : bus_name(std::move(bus_name)), object_path(std::move(object_path)) {}
  // Not copyable, because each copy would unwatch the same watch id on destruction.
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;
  ~Item() { g_bus_unwatch_name(watch); }
};

namespace {

// Filled by the completion callback of call(); `finished` ends the wait loop, and exactly one of
// `reply` and `error` is set.
struct CallOutcome {
  bool finished = false;
  GVariantPtr reply;
  GErrorPtr error;
};

// The reply is awaited by running the main context, because the item may be served from this very thread.
Result<GVariantPtr, std::string> call(GMainContext* context, GDBusConnection* connection, const std::string& bus_name,
                                      const std::string& path, const char* interface, const char* method,
                                      GVariant* parameters, const GVariantType* reply_type) {
  // Lives on this stack frame; the loop below does not return until the callback has written to
  // it.
  CallOutcome outcome;
  g_dbus_connection_call(
      connection, bus_name.c_str(), path.c_str(), interface, method, parameters, reply_type, G_DBUS_CALL_FLAGS_NONE,
      call_timeout_ms, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& finished = *static_cast<CallOutcome*>(data);
        GError* error = nullptr;
        finished.reply.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
        finished.error.reset(error);
        finished.finished = true;
      },
      &outcome);
  while (!outcome.finished) g_main_context_iteration(context, TRUE);
  // Any D-Bus error, the timeout, or a reply that does not match `reply_type` ends here with the
  // method name and the error message.
  if (!outcome.reply) return Failure{std::string(method) + " failed: " + outcome.error->message};
  return std::move(outcome.reply);
}

}  // namespace

StatusNotifierWatcher::StatusNotifierWatcher() : bus_(std::make_unique<Bus>()) {}

StatusNotifierWatcher::~StatusNotifierWatcher() = default;

Result<std::unique_ptr<StatusNotifierWatcher>, std::string> StatusNotifierWatcher::start() {
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<StatusNotifierWatcher> watcher(new StatusNotifierWatcher());
  if (auto served = watcher->serve(); !served) return Failure{std::move(served).error()};
  return watcher;
}

// A connection of its own gives the watcher a sender apart from any tray in this process, as a tray host
// in another process would have.
Result<void, std::string> StatusNotifierWatcher::serve() {
  Bus& bus = *bus_;
  // The context the caller's thread runs; every later wait iterates this one, so start() must be
  // called on the thread that drives the tray.
  bus.context.reset(g_main_context_ref_thread_default());
  GError* raw_error = nullptr;
  GCharsPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  GErrorPtr error(raw_error);
  if (!address) return Failure{std::string("no session bus: ") + error->message};
  // MESSAGE_BUS_CONNECTION makes the new connection say Hello, so it gets a unique name separate
  // from the process's shared session connection.
  bus.connection.reset(
      g_dbus_connection_new_for_address_sync(address.get(),
                                             GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                             nullptr, nullptr, &raw_error));
  error.reset(raw_error);
  if (!bus.connection) return Failure{std::string("cannot connect to the session bus: ") + error->message};

  bus.introspection.reset(g_dbus_node_info_new_for_xml(watcher_introspection, nullptr));
  // Static because the registration keeps the pointer for as long as the object stays exported;
  // `self` carries the watcher instead.
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant* parameters,
         GDBusMethodInvocation* invocation, gpointer self) {
        const gchar* service = nullptr;
        // The only method declared is RegisterStatusNotifierItem, so every call is taken to be
        // that one with a single string.
        g_variant_get(parameters, "(&s)", &service);
        // An item names either its bus name (served at the usual path) or its object path on the sender.
        if (service[0] == '/') {
          // For an object path the item is keyed by the sender's unique name, e.g. a sender
          // ":1.42" registering "/org/ayatana/x" is stored as (":1.42", "/org/ayatana/x").
          static_cast<StatusNotifierWatcher*>(self)->add_item(sender, service);
        } else {
          static_cast<StatusNotifierWatcher*>(self)->add_item(service, "/StatusNotifierItem");
        }
        // Replies with an empty tuple whether or not the item was new.
        g_dbus_method_invocation_return_value(invocation, nullptr);
      },
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
         gpointer self) -> GVariant* {
        const std::string_view name(property);
        if (name == "IsStatusNotifierHostRegistered") {
          return g_variant_new_boolean(static_cast<StatusNotifierWatcher*>(self)->host_registered_);
        }
        // Any name other than the two checked here is RegisteredStatusNotifierItems, the remaining
        // declared property, built from items() in registration order.
        if (name == "ProtocolVersion") return g_variant_new_int32(0);
        GVariantBuilder items;
        g_variant_builder_init(&items, G_VARIANT_TYPE_STRING_ARRAY);
        for (const std::string& item : static_cast<StatusNotifierWatcher*>(self)->items()) {
          g_variant_builder_add(&items, "s", item.c_str());
        }
        return g_variant_builder_end(&items);
      },
      nullptr,
      {}};
  // Exported at watcher_path before the name is requested, so a tray that sees the name appear can
  // call the object at once.
  bus.registration = g_dbus_connection_register_object(
      bus.connection.get(), watcher_path, bus.introspection->interfaces[0], &vtable, this, nullptr, &raw_error);
  error.reset(raw_error);
  if (bus.registration == 0) return Failure{std::string("cannot export the watcher: ") + error->message};

  // RequestName flag and reply code from the D-Bus specification: do not wait in the queue, and
  // succeed only as primary owner.
  constexpr guint32 do_not_queue = 4;
  constexpr guint32 primary_owner = 1;
  auto owned = call(bus.context.get(), bus.connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                    "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", watcher_name, do_not_queue),
                    G_VARIANT_TYPE("(u)"));
  if (!owned) return Failure{std::move(owned).error()};
  guint32 outcome = 0;
  g_variant_get(owned->get(), "(u)", &outcome);
  // Any other reply, such as already being queued or existing owner, means the name is held
  // elsewhere; owns_name stays false so the destructor does not release it.
  if (outcome != primary_owner) return Failure{std::string("another process owns ") + watcher_name};
  bus.owns_name = true;
  return {};
}

void StatusNotifierWatcher::add_item(const std::string& bus_name, const std::string& object_path) {
  // A second registration under the same bus name is ignored and keeps the first object path.
  const bool known =
      std::any_of(items_.begin(), items_.end(), [&](const auto& item) { return item->bus_name == bus_name; });
  if (known) return;
  items_.push_back(std::make_unique<Item>(bus_name, object_path));
  // GIO reports the name's current state once at the start, so a name that is not on the bus is
  // removed right after it is added; later the vanish callback removes it when its owner leaves.
  items_.back()->watch = g_bus_watch_name_on_connection(
      bus_->connection.get(), bus_name.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
      [](GDBusConnection*, const gchar* name, gpointer self) {
        auto& items = static_cast<StatusNotifierWatcher*>(self)->items_;
        // Erasing destroys the Item, which in turn unwatches the name.
        std::erase_if(items, [&](const auto& item) { return item->bus_name == name; });
      },
      this, nullptr);
}

void StatusNotifierWatcher::set_host_registered(bool registered) {
  host_registered_ = registered;
  // A null destination broadcasts the signal; the property getter reads host_registered_ from then
  // on.
  g_dbus_connection_emit_signal(bus_->connection.get(), nullptr, watcher_path, watcher_name,
                                registered ? "StatusNotifierHostRegistered" : "StatusNotifierHostUnregistered", nullptr,
                                nullptr);
}

std::vector<std::string> StatusNotifierWatcher::items() const {
  std::vector<std::string> names;
  for (const auto& item : items_) names.push_back(item->bus_name);
  return names;
}

Result<std::string, std::string> StatusNotifierWatcher::object_path(const std::string& item) const {
  auto found = std::find_if(items_.begin(), items_.end(), [&](const auto& known) { return known->bus_name == item; });
  if (found == items_.end()) return Failure{item + " is not registered"};
  return (*found)->object_path;
}

bool StatusNotifierWatcher::run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  bool expired = false;
  // A one-shot timer on the watcher's context; its callback only sets `expired`, which ends the
  // loop.
  GSourcePtr timer(g_timeout_source_new(guint(limit.count())));
  g_source_set_callback(
      timer.get(),
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired, nullptr);
  g_source_attach(timer.get(), bus_->context.get());
  while (!done() && !expired) g_main_context_iteration(bus_->context.get(), TRUE);
  // Checked again so that a condition met on the last iteration before the timer counts as
  // success.
  return done();
}

std::optional<std::string> StatusNotifierWatcher::wait_for_item(std::chrono::milliseconds limit) {
  if (!run_until([&] { return !items_.empty(); }, limit)) return std::nullopt;
  // The earliest registered item still present.
  return items_.front()->bus_name;
}

bool StatusNotifierWatcher::wait_until_no_items(std::chrono::milliseconds limit) {
  return run_until([&] { return items_.empty(); }, limit);
}

Result<TrayItemProperties, std::string> StatusNotifierWatcher::properties(const std::string& item) {
  // Fails before any bus call when the name never registered or has already vanished.
  auto path = object_path(item);
  if (!path) return Failure{std::move(path).error()};
  // GetAll on the Properties interface for the item interface; the reply type check guarantees one
  // a{sv} child.
  auto reply = call(bus_->context.get(), bus_->connection.get(), item, *path, "org.freedesktop.DBus.Properties",
                    "GetAll", g_variant_new("(s)", item_interface), G_VARIANT_TYPE("(a{sv})"));
  if (!reply) return Failure{std::move(reply).error()};
  GVariantPtr all = child(reply->get(), 0);
  TrayItemProperties properties;
  properties.id = string_property(all.get(), "Id");
  properties.title = string_property(all.get(), "Title");
  properties.tooltip = tooltip_title(all.get());
  properties.category = string_property(all.get(), "Category");
  properties.status = string_property(all.get(), "Status");
  // Menu is an object path, so it needs the "&o" format; without it the property reads as empty.
  properties.menu_path = string_property(all.get(), "Menu", "&o");
  gboolean item_is_menu = false;
  // Left false when the item does not publish ItemIsMenu.
  g_variant_lookup(all.get(), "ItemIsMenu", "b", &item_is_menu);
  properties.item_is_menu = item_is_menu;
  properties.icons = icons_property(all.get());
  return properties;
}

Result<void, std::string> StatusNotifierWatcher::send(const std::string& item, TrayItemRequest request) {
  auto path = object_path(item);
  if (!path) return Failure{std::move(path).error()};
  // Scroll is the starting value so the Scroll case only supplies its parameters: a delta of 120
  // along the vertical axis.
  const char* method = "Scroll";
  GVariant* parameters = nullptr;
  switch (request) {
    case TrayItemRequest::Activate:
      method = "Activate";
      // The (ii) pair is the screen position; the three activation requests all send (0, 0).
      parameters = g_variant_new("(ii)", 0, 0);
      break;
    case TrayItemRequest::SecondaryActivate:
      method = "SecondaryActivate";
      parameters = g_variant_new("(ii)", 0, 0);
      break;
    case TrayItemRequest::ContextMenu:
      method = "ContextMenu";
      parameters = g_variant_new("(ii)", 0, 0);
      break;
    case TrayItemRequest::Scroll: parameters = g_variant_new("(is)", 120, "vertical"); break;
  }
  // G_VARIANT_TYPE_UNIT requires an empty reply; a reply with values fails as an error.
  auto reply = call(bus_->context.get(), bus_->connection.get(), item, *path, item_interface, method, parameters,
                    G_VARIANT_TYPE_UNIT);
  if (!reply) return Failure{std::move(reply).error()};
  return {};
}

Result<std::string, std::string> StatusNotifierWatcher::menu_path(const std::string& item) {
  // Fetches all properties again on each call, so a menu that appears later is seen.
  auto properties = this->properties(item);
  if (!properties) return Failure{std::move(properties).error()};
  if (properties->menu_path.empty()) return Failure{item + " has no menu"};
  return std::move(properties->menu_path);
}

Result<std::vector<TrayItemMenuEntry>, std::string> StatusNotifierWatcher::menu(const std::string& item) {
  auto path = menu_path(item);
  if (!path) return Failure{std::move(path).error()};
  auto get_layout = [&] {
    // GetLayout from the root entry 0 with recursion depth 1 and no property names: top-level
    // entries only, with all their properties.
    return call(bus_->context.get(), bus_->connection.get(), item, *path, menu_interface, "GetLayout",
                g_variant_new("(ii@as)", 0, 1, g_variant_new_strv(nullptr, 0)), G_VARIANT_TYPE("(u(ia{sv}av))"));
  };
  // The menu is published a moment after the item registers, so a host that asks at once may be early.
  auto reply = get_layout();
  // Retries every 20 ms for up to five seconds; each attempt may itself wait up to
  // call_timeout_ms, so the deadline is checked only between attempts.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!reply && std::chrono::steady_clock::now() < deadline) {
    // Drains whatever the global default context has pending without blocking before sleeping.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    reply = get_layout();
  }
  if (!reply) return Failure{std::move(reply).error()};
  // The reply is (revision, layout) and the layout is (id, properties, children), so child 1 then
  // child 2 gives the children array.
  GVariantPtr layout = child(reply->get(), 1);
  GVariantPtr children = child(layout.get(), 2);
  std::vector<TrayItemMenuEntry> entries;
  for (std::size_t index = 0; index < g_variant_n_children(children.get()); ++index) {
    GVariantPtr boxed = child(children.get(), index);
    // Each child is boxed in a variant holding its own (id, properties, children).
    GVariantPtr entry(g_variant_get_variant(boxed.get()));
    GVariantPtr entry_properties = child(entry.get(), 1);
    // An entry without a label gets an empty label.
    entries.push_back(
        {g_variant_get_int32(child(entry.get(), 0).get()), string_property(entry_properties.get(), "label")});
  }
  return entries;
}

Result<void, std::string> StatusNotifierWatcher::click_entry(const std::string& item, int entry_id) {
  auto path = menu_path(item);
  if (!path) return Failure{std::move(path).error()};
  auto reply = call(bus_->context.get(), bus_->connection.get(), item, *path, menu_interface, "Event",
                    g_variant_new("(isvu)", entry_id, "clicked", g_variant_new_int32(0), 0u), G_VARIANT_TYPE_UNIT);
  if (!reply) return Failure{std::move(reply).error()};
  return {};
}

Result<void, std::string> StatusNotifierWatcher::click_label(const std::string& item, std::string_view label) {
  auto entries = menu(item);
  if (!entries) return Failure{std::move(entries).error()};
  // The first entry whose label matches exactly; labels are compared as sent, mnemonic marks
  // included.
  auto found = std::find_if(entries->begin(), entries->end(), [&](const auto& entry) { return entry.label == label; });
  if (found == entries->end()) return Failure{item + " has no menu entry labelled \"" + std::string(label) + "\""};
  return click_entry(item, found->id);
}

}  // namespace quillmere::testing
