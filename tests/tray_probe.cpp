// Plays the tray host for a launcher running on the same session bus. Each run becomes the
// StatusNotifierWatcher, waits for the launcher's tray item to register with it (an item registers with
// every watcher that appears), does one thing and exits: 0 when it worked, 1 when not, 2 on bad usage.
//
//   tray_probe wait           prints the item's bus name
//   tray_probe props          prints the item's Id, Title, ToolTip, Status, ItemIsMenu, icon size and menu
//   tray_probe activate       left-clicks the icon
//   tray_probe click LABEL    chooses the menu entry with that label
//   tray_probe host           prints the item's bus name, then stays the tray host until it is killed

#include <chrono>
#include <iostream>
#include <string>
#include <string_view>

#include <gio/gio.h>

#include "support/status_notifier_watcher.h"

namespace {

using namespace std::chrono_literals;
using quillmere::testing::StatusNotifierWatcher;
using quillmere::testing::TrayItemRequest;

constexpr auto registration_limit = 30s;

int fail(const std::string& message) {
  std::cerr << "tray_probe: " << message << "\n";
  return 1;
}

int print_properties(StatusNotifierWatcher& watcher, const std::string& item) {
  auto properties = watcher.properties(item);
  if (!properties) return fail(properties.error());
  auto menu = watcher.menu(item);
  if (!menu) return fail(menu.error());
  std::cout << "Id: " << properties->id << "\n"
            << "Title: " << properties->title << "\n"
            << "ToolTip: " << properties->tooltip << "\n"
            << "Status: " << properties->status << "\n"
            << "ItemIsMenu: " << (properties->item_is_menu ? "true" : "false") << "\n"
            << "Icon:";
  if (properties->icons.empty()) std::cout << " none";
  for (const auto& icon : properties->icons) std::cout << " " << icon.width << "x" << icon.height;
  std::cout << "\n";
  for (const auto& entry : *menu) std::cout << "Menu: " << entry.label << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc >= 2 ? argv[1] : "";
  const bool known =
      (argc == 2 && (command == "wait" || command == "props" || command == "activate" || command == "host")) ||
      (argc == 3 && command == "click");
  if (!known) {
    std::cerr << "usage: tray_probe wait | props | activate | click LABEL | host\n";
    return 2;
  }

  auto watcher = StatusNotifierWatcher::start();
  if (!watcher) return fail(watcher.error());
  const auto item = (*watcher)->wait_for_item(registration_limit);
  if (!item) return fail("no tray item registered within 30 seconds");

  if (command == "wait" || command == "host") std::cout << *item << std::endl;
  if (command == "wait") return 0;
  if (command == "host") {
    for (;;) g_main_context_iteration(nullptr, TRUE);
  }
  if (command == "props") return print_properties(**watcher, *item);
  const auto done = command == "activate" ? (*watcher)->send(*item, TrayItemRequest::Activate)
                                          : (*watcher)->click_label(*item, argv[2]);
  return done ? 0 : fail(done.error());
}
