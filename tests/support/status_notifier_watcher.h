#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quillmere::testing {

struct TrayItemIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> argb;
};

struct TrayItemProperties {
  std::string id;
  std::string title;
  std::string tooltip;
  std::string category;
  std::string status;
  std::string menu_path;
  bool item_is_menu = false;
  std::vector<TrayItemIcon> icons;
};

struct TrayItemMenuEntry {
  int id = 0;
  std::string label;
};

enum class TrayItemRequest { Activate, SecondaryActivate, ContextMenu, Scroll };

// Plays the tray host's part on the session bus: owns org.kde.StatusNotifierWatcher on a connection of
// its own, records the items that register, and talks to them as a host would. It serves its calls from
// the calling thread's main context, which it runs while it waits, so a tray served from the same
// thread answers as it would to another process.
class StatusNotifierWatcher {
 public:
  static Result<std::unique_ptr<StatusNotifierWatcher>, std::string> start();
  StatusNotifierWatcher(const StatusNotifierWatcher&) = delete;
  StatusNotifierWatcher& operator=(const StatusNotifierWatcher&) = delete;
  ~StatusNotifierWatcher();

  // Bus names of the items registered now, in the order they registered.
  std::vector<std::string> items() const;

  // Whether a host shows the items; true from the start. A change is announced as a host would.
  void set_host_registered(bool registered);

  std::optional<std::string> wait_for_item(std::chrono::milliseconds limit);
  bool wait_until_no_items(std::chrono::milliseconds limit);
  // Runs the main context until `done` holds; false when the limit came first.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

  Result<TrayItemProperties, std::string> properties(const std::string& item);
  Result<void, std::string> send(const std::string& item, TrayItemRequest request);
  // The menu's top-level entries in order, labels as the item sent them.
  Result<std::vector<TrayItemMenuEntry>, std::string> menu(const std::string& item);
  Result<void, std::string> click_entry(const std::string& item, int entry_id);
  Result<void, std::string> click_label(const std::string& item, std::string_view label);

 private:
  struct Bus;
  struct Item;
  StatusNotifierWatcher();
  Result<void, std::string> serve();
  void add_item(const std::string& bus_name, const std::string& object_path);
  Result<std::string, std::string> object_path(const std::string& item) const;
  Result<std::string, std::string> menu_path(const std::string& item);

  std::unique_ptr<Bus> bus_;
  std::vector<std::unique_ptr<Item>> items_;
  bool host_registered_ = true;
};

}  // namespace quillmere::testing
