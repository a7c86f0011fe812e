/*
 * Tests for the shell's window handlers, run against FakeApplication. It is an in-memory
 * platform::Application with one FakeWindow labelled "main"; it stores the config given to
 * add_tray and records the exit status. setup_shell installs the tray, and the tests then call its
 * on_event and on_menu_item callbacks directly. The FakeWindow's visible flag and calls list show
 * what each handler did. handle_activation and show_main_window are driven against the same fake.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/window_handlers.h"
#include "support/fake_window.h"

namespace quillmere {
namespace {

using platform::TrayEvent;

using testing::FakeWindow;

class FakeApplication final : public platform::Application {
 public:
  platform::Window* find_window(std::string_view label) override {
    // The window is found only under the label "main" and only while it exists. Tests reset it to
    // have no main window.
    return label == "main" && window ? window.get() : nullptr;
  }
  Result<void, std::string> add_tray(platform::TrayConfig config) override {
    // A set tray_error makes add_tray fail with that message and leaves tray unset.
    if (tray_error) return Failure{*tray_error};
    tray = std::move(config);
    return {};
  }
  // The icon counts as shown only once a tray was added and while tray_host is true. Tests clear
  // tray_host to stand for a host that went away.
  bool tray_is_shown() const override { return tray && tray_host; }
  void exit(int status) override { exit_status = status; }
  void set_default_window_icon(const platform::TrayIconImage&) override {}
  void create_window(const platform::WindowConfig&, platform::PageCallHandler) override {}
  void send_to_pages(std::string_view, const std::string&) override {}
  int run(std::function<void()>) override { return 0; }

  std::unique_ptr<FakeWindow> window = std::make_unique<FakeWindow>();
  bool tray_host = true;
  std::optional<platform::TrayConfig> tray;
  std::optional<std::string> tray_error;
  std::optional<int> exit_status;
};

// A primary-button click in the released state, the event that toggles the window.
TrayEvent left_release() { return {TrayEvent::Kind::Click, TrayEvent::Button::Primary, TrayEvent::ButtonState::Up}; }

TEST(SetupShell, BuildsTheTrayWithItsTwoItemMenu) {
  FakeApplication app;
  // The 4096 bytes are 32 × 32 pixels at 4 bytes each.
  platform::TrayIconImage icon{32, 32, std::vector<std::uint8_t>(4096, 0xff)};
  ASSERT_TRUE(setup_shell(app, icon));
  ASSERT_TRUE(app.tray);
  EXPECT_EQ(app.tray->id, "main-tray");
  EXPECT_EQ(app.tray->tooltip, "Quillmere");
  EXPECT_FALSE(app.tray->menu_on_left_click);
  ASSERT_EQ(app.tray->menu.size(), 2u);
  EXPECT_EQ(app.tray->menu[0].id, "show");
  EXPECT_EQ(app.tray->menu[0].text, "Open Quillmere");
  EXPECT_EQ(app.tray->menu[1].id, "quit");
  EXPECT_EQ(app.tray->menu[1].text, "Quit");
  EXPECT_EQ(app.tray->icon->rgba.size(), 4096u);
}

TEST(SetupShell, TrayFailureIsTheSetupError) {
  FakeApplication app;
  app.tray_error = "no session bus";
  // A failing tray makes the whole setup fail with the tray's message.
  auto result = setup_shell(app, std::nullopt);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "no session bus");
}

TEST(SetupShell, WorksWithoutAMainWindow) {
  FakeApplication app;
  app.window.reset();
  ASSERT_TRUE(setup_shell(app, std::nullopt));
  // With no main window, the tray handlers must neither fail nor exit.
  app.tray->on_event(left_release());
  app.tray->on_menu_item("show");
  EXPECT_FALSE(app.exit_status);
}

// The window's life as a player drives it: close button, tray clicks, menu items.
TEST(WindowStates, FollowTheTrayAndTheCloseButton) {
  FakeApplication app;
  ASSERT_TRUE(setup_shell(app, std::nullopt));
  FakeWindow& window = *app.window;

  // A true result vetoes the close, and the window is hidden instead.
  EXPECT_TRUE(window.close_handler()) << "closing is vetoed";
  EXPECT_FALSE(window.visible);

  // The first primary release shows and focuses the window; the next one hides it.
  app.tray->on_event(left_release());
  EXPECT_TRUE(window.visible);
  EXPECT_EQ(window.calls.back(), "focus");

  app.tray->on_event(left_release());
  EXPECT_FALSE(window.visible);

  // "show" never hides: on a visible window it only focuses again.
  app.tray->on_menu_item("show");
  EXPECT_TRUE(window.visible);
  app.tray->on_menu_item("show");
  EXPECT_TRUE(window.visible) << "showing a visible window keeps it visible and focuses it";
  EXPECT_EQ(window.calls.back(), "focus");
  EXPECT_FALSE(app.exit_status);

  // The window is hidden directly, to check that quit exits with status 0 whatever the visibility.
  window.visible = false;
  app.tray->on_menu_item("quit");
  EXPECT_EQ(app.exit_status, 0) << "quit works while hidden";
}

// Without a tray host nothing could bring a hidden window back, so closing quits; a host that comes
// (back) makes closing hide again.
TEST(WindowStates, CloseQuitsWhileNoTrayHostShowsTheIcon) {
  FakeApplication app;
  ASSERT_TRUE(setup_shell(app, std::nullopt));
  FakeWindow& window = *app.window;

  // With no host, tray_is_shown is false, so closing exits with status 0 and makes no window call.
  app.tray_host = false;
  EXPECT_TRUE(window.close_handler()) << "the window is left to the exit, never destroyed under the page";
  EXPECT_EQ(app.exit_status, 0);
  EXPECT_TRUE(window.calls.empty());

  app.exit_status.reset();
  // Once the host returns, closing hides again without exiting.
  app.tray_host = true;
  EXPECT_TRUE(window.close_handler());
  EXPECT_FALSE(window.visible);
  EXPECT_FALSE(app.exit_status);
}

TEST(WindowStates, OnlyAPrimaryReleaseTogglesTheWindow) {
  FakeApplication app;
  ASSERT_TRUE(setup_shell(app, std::nullopt));
  // Each event differs from a primary click release in kind, button or state, and none may touch
  // the window.
  const TrayEvent ignored[] = {
      {TrayEvent::Kind::Click, TrayEvent::Button::Primary, TrayEvent::ButtonState::Down},
      {TrayEvent::Kind::Click, TrayEvent::Button::Secondary, TrayEvent::ButtonState::Up},
      {TrayEvent::Kind::Click, TrayEvent::Button::Middle, TrayEvent::ButtonState::Up},
      {TrayEvent::Kind::DoubleClick, TrayEvent::Button::Primary, TrayEvent::ButtonState::Up},
      {TrayEvent::Kind::Enter, TrayEvent::Button::Primary, TrayEvent::ButtonState::Up},
      {TrayEvent::Kind::Move, TrayEvent::Button::Primary, TrayEvent::ButtonState::Up},
      {TrayEvent::Kind::Leave, TrayEvent::Button::Primary, TrayEvent::ButtonState::Up},
  };
  for (const TrayEvent& event : ignored) app.tray->on_event(event);
  EXPECT_TRUE(app.window->calls.empty());
}

TEST(WindowStates, UnknownVisibilityOrRefusedShowStillShowsAndFocuses) {
  FakeApplication app;
  ASSERT_TRUE(setup_shell(app, std::nullopt));
  // When visibility is unknown, a toggle shows rather than hides. When show is refused,
  // show_main_window still issues show and then focus.
  app.window->visibility_unknown = true;
  app.tray->on_event(left_release());
  EXPECT_EQ(app.window->calls, (std::vector<std::string>{"show", "focus"}));

  app.window->calls.clear();
  app.window->refuse_show = true;
  show_main_window(app);
  EXPECT_EQ(app.window->calls, (std::vector<std::string>{"show", "focus"}));
}

// A later start, as the session bus hands it over: whatever it brings, the window comes forward with its tokens,
// and only a link the page takes from outside moves the page.
TEST(Activation, ShowsTheWindowAndRoutesThePageOnlyForAResetLink) {
  struct Case {
    std::vector<std::string> uris;
    std::vector<std::string> calls;
  };
  const std::string shown_with_tokens = "activation wl-token x11_TIME42";
  const Case cases[] = {
      {{}, {shown_with_tokens, "show", "focus"}},
      {{"quillmere://localhost/reset?token=abc"}, {"route /reset?token=abc", shown_with_tokens, "show", "focus"}},
      {{"https://evil.example/reset?token=abc"}, {shown_with_tokens, "show", "focus"}},
      {{"quillmere://localhost/home"}, {shown_with_tokens, "show", "focus"}},
      {{"quillmere://localhost/reset?token=abc#x"}, {shown_with_tokens, "show", "focus"}},
      // Several at once: the last the page takes, and one route only.
      {{"quillmere://localhost/reset?token=first", "quillmere://localhost/reset?token=second", "file:///etc/passwd"},
       {"route /reset?token=second", shown_with_tokens, "show", "focus"}},
  };
  for (const Case& c : cases) {
    FakeApplication app;
    // The tokens reach the window's activation call in the given order.
    handle_activation(app, {.uris = c.uris, .tokens = {"wl-token", "x11_TIME42"}});
    EXPECT_EQ(app.window->calls, c.calls) << (c.uris.empty() ? "no URI" : c.uris[0]);
  }
}

TEST(Activation, WithoutAMainWindowDoesNothing) {
  FakeApplication app;
  app.window.reset();
  // With no main window, activation does nothing at all, not even exit.
  handle_activation(app, {.uris = {"quillmere://localhost/reset?token=abc"}});
  EXPECT_FALSE(app.exit_status);
}

TEST(MenuEvents, UnknownIdsAreIgnored) {
  FakeApplication app;
  ASSERT_TRUE(setup_shell(app, std::nullopt));
  // Menu ids match exactly, so different case, a trailing space, another id or an empty id do
  // nothing.
  for (const char* id : {"Quit", "quit ", "show-all", ""}) app.tray->on_menu_item(id);
  EXPECT_FALSE(app.exit_status);
  EXPECT_TRUE(app.window->calls.empty());
}

}  // namespace
}  // namespace quillmere
