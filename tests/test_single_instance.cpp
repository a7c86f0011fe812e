#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/gtk/glib_ptr.h"
#include "platform/platform.h"

namespace quillmere::platform {
namespace {

using gtk::GErrorPtr;
using gtk::GVariantPtr;

// The launcher's own name, on the test's own bus, so that the real launcher can be its later start.
constexpr const char* kName = "com.quillmere.launcher";
constexpr const char* kPath = "/com/quillmere/launcher";

// Starts the launcher as a player's later start would, with `environment` before it; its exit status.
int later_start(const std::string& environment, const std::string& link = "") {
  std::string command = environment + " '" QUILLMERE_BINARY "'";
  if (!link.empty()) command += " '" + link + "'";
  int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The running launcher of these tests: it holds the name on the test's own session bus and keeps every
// activation it is handed. Its handler runs on this thread's main context, which the tests turn while the
// other side calls from threads of their own.
class RunningLauncher {
 public:
  RunningLauncher() {
    auto outcome = claim_single_instance(kName, {});
    EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error());
    claim_ = std::move(std::get<std::unique_ptr<InstanceClaim>>(*outcome));
    claim_->on_activate([this](const Activation& activation) { activations.push_back(activation); });
  }

  // Turns the main context until `work`, started on another thread, has returned.
  template <typename Work>
  void serve_while(Work work) {
    std::atomic<bool> done = false;
    std::thread caller([&] {
      work();
      done = true;
      g_main_context_wakeup(nullptr);
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
    caller.join();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  std::vector<Activation> activations;

 private:
  std::unique_ptr<InstanceClaim> claim_;
};

// A caller on the bus that is not a launcher: it sends whatever it likes.
GErrorPtr call_raw(const char* method, GVariant* parameters) {
  GError* raw_error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  GVariantPtr reply(g_dbus_connection_call_sync(bus, kName, kPath, "org.freedesktop.Application", method, parameters,
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &raw_error));
  g_object_unref(bus);
  return GErrorPtr(raw_error);
}

TEST(SingleInstance, ALaterStartHandsOverItsLinkAndTheDesktopsTokens) {
  RunningLauncher launcher;
  launcher.serve_while([] {
    EXPECT_EQ(later_start("XDG_ACTIVATION_TOKEN=wayland-token-1 DESKTOP_STARTUP_ID=launcher-1_TIME42",
                          "quillmere://localhost/reset?token=abc"),
              0);
    // A link the page does not take is not handed over at all.
    EXPECT_EQ(later_start("env -u XDG_ACTIVATION_TOKEN -u DESKTOP_STARTUP_ID", "https://evil.example/"), 0);
  });
  ASSERT_EQ(launcher.activations.size(), 2u);
  EXPECT_EQ(launcher.activations[0].uris, std::vector<std::string>{"quillmere://localhost/reset?token=abc"});
  EXPECT_EQ(launcher.activations[0].tokens.activation_token, "wayland-token-1");
  EXPECT_EQ(launcher.activations[0].tokens.desktop_startup_id, "launcher-1_TIME42");
  EXPECT_TRUE(launcher.activations[1].uris.empty());
  EXPECT_EQ(launcher.activations[1].tokens.activation_token, "");
  EXPECT_EQ(launcher.activations[1].tokens.desktop_startup_id, "");
}

// What a hostile caller sends arrives bounded: a few URIs, and tokens only when they are short printable names.
TEST(SingleInstance, WhatAnotherCallerSendsIsBoundedOrRefused) {
  RunningLauncher launcher;
  std::vector<GErrorPtr> errors;
  launcher.serve_while([&] {
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE_STRING_ARRAY);
    for (int i = 0; i < 1000; ++i) g_variant_builder_add(&uris, "s", "quillmere://localhost/reset?token=abc");
    GVariantBuilder data;
    g_variant_builder_init(&data, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&data, "{sv}", "activation-token", g_variant_new_string(std::string(257, 'a').c_str()));
    g_variant_builder_add(&data, "{sv}", "desktop-startup-id", g_variant_new_string("id with\nnew line"));
    errors.push_back(
        call_raw("Open", g_variant_new("(@as@a{sv})", g_variant_builder_end(&uris), g_variant_builder_end(&data))));

    GVariantBuilder typed;
    g_variant_builder_init(&typed, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&typed, "{sv}", "activation-token", g_variant_new_int32(7));
    errors.push_back(call_raw("Activate", g_variant_new("(@a{sv})", g_variant_builder_end(&typed))));

    // Refused by the bus object itself: a signature or a method the interface does not have.
    errors.push_back(call_raw("Open", g_variant_new("(s)", "quillmere://localhost/reset?token=abc")));
    errors.push_back(call_raw("ActivateAction", g_variant_new("(s)", "quit")));
  });
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_FALSE(errors[0]) << errors[0]->message;
  EXPECT_FALSE(errors[1]) << errors[1]->message;
  EXPECT_TRUE(errors[2]);
  EXPECT_TRUE(errors[3]);
  ASSERT_EQ(launcher.activations.size(), 2u);
  EXPECT_EQ(launcher.activations[0].uris.size(), 8u);
  EXPECT_EQ(launcher.activations[0].tokens.activation_token, "");
  EXPECT_EQ(launcher.activations[0].tokens.desktop_startup_id, "");
  EXPECT_TRUE(launcher.activations[1].uris.empty());
  EXPECT_EQ(launcher.activations[1].tokens.activation_token, "");
}

// A crowd of later starts at once: each is answered, and each is handed over once.
TEST(SingleInstance, StartsAtOnceAreEachHandedOver) {
  RunningLauncher launcher;
  constexpr int starts = 8;
  std::atomic<int> answered = 0;
  launcher.serve_while([&] {
    std::vector<std::thread> crowd;
    for (int i = 0; i < starts; ++i) {
      crowd.emplace_back([&, i] {
        if (later_start("", "quillmere://localhost/reset?token=t" + std::to_string(i)) == 0) ++answered;
      });
    }
    for (auto& start : crowd) start.join();
  });
  EXPECT_EQ(answered, starts);
  ASSERT_EQ(launcher.activations.size(), static_cast<std::size_t>(starts));
  std::vector<std::string> links;
  for (const auto& activation : launcher.activations)
    links.insert(links.end(), activation.uris.begin(), activation.uris.end());
  std::sort(links.begin(), links.end());
  for (int i = 0; i < starts; ++i) {
    EXPECT_EQ(links[i], "quillmere://localhost/reset?token=t" + std::to_string(i));
  }
}

}  // namespace
}  // namespace quillmere::platform
