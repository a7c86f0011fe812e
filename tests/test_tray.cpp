/*
 * Exercises the StatusNotifierItem tray against StatusNotifierWatcher, a test watcher on the
 * session bus that reports what the tray publishes and sends it clicks and menu choices. Each test
 * builds a TrayConfig with launcher_tray, whose callbacks record into a Heard, then creates the
 * tray and waits for the watcher to see the item before checking properties, the menu or events.
 * The tray's bus traffic is handled on this thread's default main context, so run_until,
 * let_tray_see_the_bus and the watcher's waits are what let it progress.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/glib_ptr.h"
#include "platform/gtk/status_notifier_tray.h"
#include "support/status_notifier_watcher.h"

namespace quillmere::platform {
namespace {

using namespace std::chrono_literals;
using testing::StatusNotifierWatcher;
using testing::TrayItemRequest;

// Only a guard against a hang: every wait ends as soon as what it waits for has happened.
constexpr auto limit = 10s;

// Every byte differs from its neighbours, so a swapped or shifted channel shows.
TrayIconImage numbered_icon() {
  // 32 by 32 pixels at 4 bytes each makes 4096 bytes. 7 * 256 is a multiple of 256, so byte * 7
  // alone would repeat every 256 bytes. The byte / 256 term shifts each block: byte 0 gives 0, but
  // byte 256 gives 1.
  TrayIconImage icon{32, 32, {}};
  for (int byte = 0; byte < 32 * 32 * 4; ++byte) icon.rgba.push_back(std::uint8_t(byte * 7 + byte / 256));
  return icon;
}

// Reorders each pixel from R, G, B, A to A, R, G, B, the order in which the watcher reports the
// pixmap. rgba.size() must be a multiple of 4.
std::vector<std::uint8_t> as_argb(const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> argb;
  for (std::size_t pixel = 0; pixel < rgba.size(); pixel += 4) {
    argb.insert(argb.end(), {rgba[pixel + 3], rgba[pixel], rgba[pixel + 1], rgba[pixel + 2]});
  }
  return argb;
}

// Records what the tray reports through its two callbacks, in the order they arrive.
struct Heard {
  std::vector<std::string> menu_items;
  std::vector<TrayEvent> events;
};

// The callbacks hold heard by reference, so heard must outlive any tray built from this config.
// Each test therefore declares heard before its tray.
TrayConfig launcher_tray(Heard& heard) {
  TrayConfig config;
  config.id = "main-tray";
  config.tooltip = "Quillmere";
  config.icon = numbered_icon();
  config.menu = {{"show", "Open Quillmere"}, {"quit", "Quit"}};
  config.on_menu_item = [&heard](const std::string& id) { heard.menu_items.push_back(id); };
  config.on_event = [&heard](const TrayEvent& event) { heard.events.push_back(event); };
  return config;
}

// A failed start is recorded without stopping the test, and null is returned so that the caller's
// ASSERT_TRUE ends it.
std::unique_ptr<StatusNotifierWatcher> start_watcher() {
  auto watcher = StatusNotifierWatcher::start();
  if (!watcher) ADD_FAILURE() << watcher.error();
  return watcher ? std::move(watcher).value() : nullptr;
}

// Same pattern as start_watcher: a recorded failure and a null result.
std::unique_ptr<Tray> create_tray(TrayConfig config) {
  auto tray = gtk::create_status_notifier_tray(std::move(config));
  if (!tray) ADD_FAILURE() << tray.error();
  return tray ? std::move(tray).value() : nullptr;
}

// The tray asks the bus for the watcher over the shared session connection. A round trip on that same
// connection returns only after the earlier answer has arrived, and draining the main context then
// lets the tray take it in, so the tray has seen that there is no watcher.
void let_tray_see_the_bus() {
  // g_bus_get_sync hands back the shared session connection that the tray also uses, which is what
  // makes this round trip an ordering barrier.
  gtk::GObjectPtr<GDBusConnection> connection(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  ASSERT_TRUE(connection);
  // GetId is a call to the bus daemon that changes nothing. Its reply comes after every answer to
  // messages sent earlier on the connection.
  gtk::GVariantPtr reply(g_dbus_connection_call_sync(connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                     "org.freedesktop.DBus", "GetId", nullptr, G_VARIANT_TYPE("(s)"),
                                                     G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
  ASSERT_TRUE(reply);
  // Non-blocking iterations run until no source is ready, so the tray handles the answer already
  // queued.
  while (g_main_context_iteration(nullptr, false)) {
  }
}

// Runs this thread's main context until `done` holds or the limit has passed.
bool run_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // A 50 ms timer that does nothing but wake the blocking iteration. Without it, an idle bus could
  // leave the loop asleep past the deadline with done never rechecked.
  const guint wake_up = g_timeout_add(
      50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
  // Removed so that the timer does not outlive this wait.
  g_source_remove(wake_up);
  // done is read once more, so a condition met on the last iteration still counts.
  return done();
}

TEST(Tray, RegistersWithTheWatcherAndShowsItsIdentity) {
  Heard heard;
  auto watcher = start_watcher();
  ASSERT_TRUE(watcher);
  auto tray = create_tray(launcher_tray(heard));
  ASSERT_TRUE(tray);

  const auto item = watcher->wait_for_item(limit);
  ASSERT_TRUE(item);
  // rfind at position 0 is a prefix test: the bus name must start with the prefix, this process id
  // and a dash.
  EXPECT_EQ(item->rfind("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-", 0), 0u) << *item;
  const auto properties = watcher->properties(*item);
  ASSERT_TRUE(properties) << properties.error();
  EXPECT_EQ(properties->id, "main-tray");
  EXPECT_EQ(properties->title, "Quillmere");
  EXPECT_EQ(properties->tooltip, "Quillmere");
  EXPECT_EQ(properties->category, "ApplicationStatus");
  EXPECT_EQ(properties->status, "Active");
  EXPECT_FALSE(properties->item_is_menu);
  ASSERT_EQ(properties->icons.size(), 1u);
  EXPECT_EQ(properties->icons[0].width, 32);
  EXPECT_EQ(properties->icons[0].height, 32);
  // The whole 4096-byte pixmap is compared, so a swapped channel or a shifted pixel fails.
  EXPECT_EQ(properties->icons[0].argb, as_argb(numbered_icon().rgba));
}

TEST(Tray, WithoutAnImageAndWithTheMenuOnLeftClick) {
  Heard heard;
  TrayConfig config = launcher_tray(heard);
  // With no icon image the icons list must be empty, and menu_on_left_click shows up as
  // item_is_menu.
  config.icon.reset();
  config.menu_on_left_click = true;
  auto watcher = start_watcher();
  ASSERT_TRUE(watcher);
  auto tray = create_tray(std::move(config));
  ASSERT_TRUE(tray);

  const auto item = watcher->wait_for_item(limit);
  ASSERT_TRUE(item);
  const auto properties = watcher->properties(*item);
  ASSERT_TRUE(properties) << properties.error();
  EXPECT_TRUE(properties->icons.empty());
  EXPECT_TRUE(properties->item_is_menu);
}

TEST(Tray, ReportsOnlyClicksToTheEventHandler) {
  struct Case {
    TrayItemRequest request;
    std::optional<TrayEvent::Button> reported_button;
  };
  // Activate is reported as Primary and SecondaryActivate as Middle, each as a single Up click.
  // ContextMenu and Scroll give no event.
  const Case cases[] = {
      {TrayItemRequest::Activate, TrayEvent::Button::Primary},
      {TrayItemRequest::SecondaryActivate, TrayEvent::Button::Middle},
      {TrayItemRequest::ContextMenu, std::nullopt},
      {TrayItemRequest::Scroll, std::nullopt},
  };
  Heard heard;
  auto watcher = start_watcher();
  ASSERT_TRUE(watcher);
  auto tray = create_tray(launcher_tray(heard));
  ASSERT_TRUE(tray);
  const auto item = watcher->wait_for_item(limit);
  ASSERT_TRUE(item);

  for (const Case& request : cases) {
    SCOPED_TRACE(int(request.request));
    heard.events.clear();
    const auto sent = watcher->send(*item, request.request);
    ASSERT_TRUE(sent) << sent.error();
    if (!request.reported_button) {
      EXPECT_TRUE(heard.events.empty());
      continue;
    }
    ASSERT_EQ(heard.events.size(), 1u);
    EXPECT_EQ(heard.events[0].kind, TrayEvent::Kind::Click);
    EXPECT_EQ(heard.events[0].button, *request.reported_button);
    EXPECT_EQ(heard.events[0].state, TrayEvent::ButtonState::Up);
  }
  // None of these requests may pick a menu item.
  EXPECT_TRUE(heard.menu_items.empty());
}

TEST(Tray, MenuShowsTheItemsInOrderAndReportsTheChosenId) {
  Heard heard;
  auto watcher = start_watcher();
  ASSERT_TRUE(watcher);
  auto tray = create_tray(launcher_tray(heard));
  ASSERT_TRUE(tray);
  const auto item = watcher->wait_for_item(limit);
  ASSERT_TRUE(item);

  const auto menu = watcher->menu(*item);
  ASSERT_TRUE(menu) << menu.error();
  ASSERT_EQ(menu->size(), 2u);
  EXPECT_EQ((*menu)[0].label, "Open Quillmere");
  EXPECT_EQ((*menu)[1].label, "Quit");

  // menu_items is cleared before each click, so only that click's id can be heard.
  for (const auto& [label, id] : {std::pair{"Quit", "quit"}, std::pair{"Open Quillmere", "show"}}) {
    SCOPED_TRACE(label);
    heard.menu_items.clear();
    const auto clicked = watcher->click_label(*item, label);
    ASSERT_TRUE(clicked) << clicked.error();
    // The choice arrives later over the bus, so the watcher turns the loop until it is heard.
    ASSERT_TRUE(watcher->run_until([&] { return !heard.menu_items.empty(); }, limit));
    EXPECT_EQ(heard.menu_items, std::vector<std::string>{id});
  }
  EXPECT_TRUE(heard.events.empty());
}

TEST(Tray, MenuTextWithAnUnderscoreIsNotReadAsAnAccessKey) {
  Heard heard;
  TrayConfig config = launcher_tray(heard);
  config.menu = {{"save", "Save_as"}};
  auto watcher = start_watcher();
  ASSERT_TRUE(watcher);
  auto tray = create_tray(std::move(config));
  ASSERT_TRUE(tray);
  const auto item = watcher->wait_for_item(limit);
  ASSERT_TRUE(item);

  const auto menu = watcher->menu(*item);
  ASSERT_TRUE(menu) << menu.error();
  ASSERT_EQ(menu->size(), 1u);
  // The underscore is doubled in what the tray publishes, so the host shows it as text and not as
  // a marker for an access key.
  EXPECT_EQ((*menu)[0].label, "Save__as");
}

TEST(Tray, RegistersWithAWatcherThatAppearsLater) {
  Heard heard;
  auto tray = create_tray(launcher_tray(heard));
  ASSERT_TRUE(tray);
  // Ensures the tray has already found no watcher, so its registration below must come from
  // noticing the watcher appear.
  let_tray_see_the_bus();

  auto first = start_watcher();
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->wait_for_item(limit));

  // A tray host that restarts brings a new watcher, which must learn of the item too.
  first.reset();
  auto second = start_watcher();
  ASSERT_TRUE(second);
  const auto item = second->wait_for_item(limit);
  ASSERT_TRUE(item);
  const auto properties = second->properties(*item);
  ASSERT_TRUE(properties) << properties.error();
  EXPECT_EQ(properties->id, "main-tray");
}

// The launcher hides its window into the tray only while a host shows the icon there.
TEST(Tray, IsShownOnlyWhileATrayHostIsOnTheBus) {
  Heard heard;
  auto tray = create_tray(launcher_tray(heard));
  ASSERT_TRUE(tray);
  let_tray_see_the_bus();
  // With no watcher on the bus, the tray must report itself as not shown.
  EXPECT_FALSE(tray->is_shown()) << "no watcher, no host";

  auto watcher = start_watcher();
  ASSERT_TRUE(watcher);
  ASSERT_TRUE(watcher->wait_for_item(limit));
  EXPECT_TRUE(tray->is_shown()) << "the tray knows of the host before it registers its item";

  // A watcher can stay when its host leaves, and gain one again.
  for (bool host : {false, true, false}) {
    SCOPED_TRACE(host);
    // Only the host flag changes while the watcher stays, and is_shown must follow each change.
    watcher->set_host_registered(host);
    EXPECT_TRUE(watcher->run_until([&] { return tray->is_shown() == host; }, limit));
  }

  watcher->set_host_registered(true);
  ASSERT_TRUE(watcher->run_until([&] { return tray->is_shown(); }, limit));
  // Dropping the watcher also takes away its host.
  watcher.reset();
  EXPECT_TRUE(run_until([&] { return !tray->is_shown(); })) << "the host went away with its watcher";
}

TEST(Tray, DestroyingTheTrayTakesTheItemOffTheBus) {
  Heard heard;
  auto watcher = start_watcher();
  ASSERT_TRUE(watcher);
  auto tray = create_tray(launcher_tray(heard));
  ASSERT_TRUE(tray);
  ASSERT_TRUE(watcher->wait_for_item(limit));

  // Destroying the tray must unregister the item from the watcher.
  tray.reset();
  EXPECT_TRUE(watcher->wait_until_no_items(limit));

  // Everything was given back, so a new tray can take the same places on the bus.
  auto replacement = create_tray(launcher_tray(heard));
  ASSERT_TRUE(replacement);
  const auto item = watcher->wait_for_item(limit);
  ASSERT_TRUE(item);
  const auto clicked = watcher->click_label(*item, "Quit");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(watcher->run_until([&] { return !heard.menu_items.empty(); }, limit));
  EXPECT_EQ(heard.menu_items, std::vector<std::string>{"quit"});
}

TEST(Tray, RefusesAnImageWhoseSizeDoesNotMatchItsPixels) {
  // 32x32 needs 4096 bytes but has 100, and 0x0 has no pixels. -2 x -2 x 4 = 16 matches the 16
  // bytes given, so negative sizes must be refused on their own and not only by the byte count.
  const TrayIconImage images[] = {
      {32, 32, std::vector<std::uint8_t>(100)},
      {0, 0, {}},
      {-2, -2, std::vector<std::uint8_t>(16)},
  };
  for (const TrayIconImage& image : images) {
    SCOPED_TRACE(std::to_string(image.width) + "x" + std::to_string(image.height));
    Heard heard;
    TrayConfig config = launcher_tray(heard);
    config.icon = image;
    const auto tray = gtk::create_status_notifier_tray(std::move(config));
    ASSERT_FALSE(tray);
    EXPECT_NE(tray.error().find("tray icon image"), std::string::npos) << tray.error();
  }
}

// first stays alive while second is tried, so the refusal comes from the tray that already exists.
TEST(Tray, ASecondTrayInTheProcessIsRefused) {
  Heard heard;
  auto first = create_tray(launcher_tray(heard));
  ASSERT_TRUE(first);
  const auto second = gtk::create_status_notifier_tray(launcher_tray(heard));
  ASSERT_FALSE(second);
  EXPECT_NE(second.error().find("cannot show the tray icon"), std::string::npos) << second.error();
}

// The threadsafe style runs the statement in a freshly started copy of the test binary, so the
// setenv below does not reach other tests.
TEST(TrayDeathTest, WithoutASessionBusCreationFailsWithTheReason) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits with 0 only when creation fails, and its stderr must hold the reason. The bus
  // address points to a socket path that does not exist.
  EXPECT_EXIT(
      {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillmere-session-bus", 1);
        Heard heard;
        const auto tray = gtk::create_status_notifier_tray(launcher_tray(heard));
        std::cerr << (tray ? std::string("created") : tray.error());
        std::exit(tray ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "cannot connect to the D-Bus session bus");
}

}  // namespace
}  // namespace quillmere::platform
