/*
 * Tests the page-call dispatcher. Each test builds a FakeApp, no application at all, or a
 * ThrowingApp, sends a named command through run_page_call from a FakeWindow by way of `call`, and
 * checks the answer that a RecordingResponder records. Some tests stand up a TestServer with a
 * published Release, or a RawServer that never answers, to hold installs and status checks
 * mid-flight. They check that held commands run side by side, that launch and cancel still answer
 * meanwhile, and that every call is answered exactly once. An answer pairs a resolved flag with
 * JSON text, and a rejection carries its message as a JSON string.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/command_table.h"
#include "shell/commands/patcher_task.h"
#include "support/fake_app.h"
#include "support/fake_window.h"
#include "support/held_response.h"
#include "support/raw_server.h"
#include "support/recording_responder.h"
#include "support/release.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace quillmere {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::FakeApp;
using testing::FakeWindow;
using testing::RawServer;
using testing::RecordingResponder;
using testing::Release;
using testing::TempDir;
using testing::TestServer;

// Outcome of one page call: the command table's verdict on the name, and the responder that will
// hold the answer.
struct Dispatched {
  // Comes from is_permitted alone, so it reports the table's verdict whether or not any answer has
  // arrived.
  bool taken;
  std::shared_ptr<RecordingResponder> responder;
};

// A call from the main window, as the page makes it; `taken` when the command table answers the name.
Dispatched call(const std::string& name, std::shared_ptr<AppHandle> app,
                nlohmann::json arguments = nlohmann::json::object()) {
  FakeWindow window;
  auto responder = std::make_shared<RecordingResponder>();
  // Permission is asked for the window's label separately from dispatch, so tests can check the
  // table and the answer apart.
  bool taken = is_permitted(window.label(), name);
  // The FakeWindow dies when call returns, so answers that come later reach the test only through
  // the shared responder.
  run_page_call(window, {name, std::move(arguments)}, std::move(app), responder);
  return {taken, responder};
}

TEST(DispatchCommand, MatchesNamesByteForByte) {
  auto app = std::make_shared<FakeApp>("", std::nullopt);
  // Each name differs from a real command only by case, a leading or trailing space, a missing or
  // extra suffix, or a different separator; the empty name is also here, and every one must be
  // refused.
  for (const char* name : {"Patcher_status", "patcher_status ", " patcher_status", "patcher_stat", "patcher_statuses",
                           "PATCHER_INSTALL", "show_Window", "", "patcher:status"}) {
    auto dispatched = call(name, app);
    EXPECT_FALSE(dispatched.taken) << name;
    // A zero wait requires the refusal to be recorded before call returns.
    auto answer = dispatched.responder->wait(0s);
    ASSERT_TRUE(answer) << "unknown names are refused at once: " << name;
    EXPECT_FALSE(answer->resolved) << name;
  }
}

TEST(DispatchCommand, ArgumentsAreNeverRead) {
  auto app = std::make_shared<FakeApp>("", std::nullopt);
  auto plain = call("patcher_status", app);
  // If these arguments were read they could redirect the backend or force an action, so the answer
  // must match the plain call exactly.
  auto stuffed = call("patcher_status", app, {{"baseUrl", "http://evil.invalid"}, {"force", true}, {"path", "/"}});
  ASSERT_TRUE(plain.taken && stuffed.taken);
  // With an empty base URL the FakeApp counts as unconfigured, so status resolves with notReady
  // rather than failing.
  Answer expected{true, R"({"state":{"kind":"notReady","reason":"backend not configured"}})"};
  EXPECT_EQ(plain.responder->wait(), expected);
  EXPECT_EQ(stuffed.responder->wait(), expected);
}

TEST(DispatchCommand, PatcherErrorsRejectWithTheMessageAsAJsonString) {
  auto app = std::make_shared<FakeApp>("", std::nullopt);
  auto installed = call("patcher_install", app);
  EXPECT_EQ(installed.responder->wait(), (Answer{false, "\"backend not configured (set API_BASE_URL)\""}));
  auto launched = call("patcher_launch", app);
  // With no application data directory (nullopt), launch fails before it announces anything, so no
  // patcher:launch event may exist.
  EXPECT_EQ(launched.responder->wait(), (Answer{false, "\"io: unknown path\""}));
  EXPECT_TRUE(app->events_named("patcher:launch").empty());
}

TEST(DispatchCommand, LaunchAnnouncesTheBareRootAndAnswersWithIt) {
  TempDir dir;
  auto app = std::make_shared<FakeApp>("", dir.path());
  auto launched = call("patcher_launch", app);
  // The root is the data directory joined with "client"; for a directory /tmp/x it is
  // /tmp/x/client, which appears after "would launch: " in the answer and, quoted, as the event
  // payload.
  std::string root = (dir.path() / "client").string();
  EXPECT_EQ(launched.responder->wait(), (Answer{true, "\"would launch: " + root + "\""}));
  auto events = app->events_named("patcher:launch");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, "\"" + root + "\"");
  EXPECT_FALSE(std::filesystem::exists(root)) << "launch never touches the disk";
}

TEST(DispatchCommand, InstallResolvesWithNull) {
  TestServer server;
  TempDir dir;
  // Release 3.1 holds one file, "a", with contents "alpha", and publishes its manifest and files
  // to the server.
  Release release(server, "3.1");
  release.add({"a", "alpha"});
  release.publish();
  auto app = std::make_shared<FakeApp>(server.base_url(), dir.path());
  EXPECT_EQ(call("patcher_install", app).responder->wait(), (Answer{true, "null"}));
  EXPECT_EQ(app->events().back().name, "patcher:done");
}

// The page's Cancel: answered at once with null, it ends an installation held waiting for its first byte, which
// answers as cancelled with nothing kept; a Cancel while nothing runs stops no later installation.
TEST(DispatchCommand, CancelStopsTheRunningInstallWhichAnswersAsCancelled) {
  TestServer server;
  TempDir dir;
  Release release(server, "3.1");
  release.add({"a", "alpha"});
  // The held handler takes the request for the first file and sends nothing until released, which
  // parks the install mid-download.
  testing::HeldResponse held("alpha");
  server.handle("/files/0", held.handler());
  release.publish();
  auto app = std::make_shared<FakeApp>(server.base_url(), dir.path());

  auto installing = call("patcher_install", app);
  // Cancelling only after the request arrives ensures an install is actually running; an earlier
  // Cancel could find nothing to stop.
  ASSERT_TRUE(held.wait_for_request(60s));
  std::vector<Dispatched> cancels;
  // Four Cancels in a row must each answer null, so repeated Cancels do no harm.
  for (int i = 0; i < 4; ++i) cancels.push_back(call("patcher_cancel", app));
  for (auto& cancel : cancels) {
    ASSERT_TRUE(cancel.taken);
    EXPECT_EQ(cancel.responder->wait(), (Answer{true, "null"}));
  }
  // Still held by the server: only the Cancel can have ended it.
  EXPECT_EQ(installing.responder->wait(30s), (Answer{true, R"({"cancelled":true,"kept_bytes":0})"}));
  EXPECT_TRUE(app->events_named("patcher:done").empty());
  // No install.json means nothing was recorded as installed.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "install.json"));
  // Releasing the held response lets the server's handler finish before the server is torn down.
  held.release();

  // A Cancel with nothing running must leave no pending stop behind, so the install that follows
  // still completes with patcher:done.
  EXPECT_EQ(call("patcher_cancel", app).responder->wait(), (Answer{true, "null"}));
  EXPECT_EQ(call("patcher_install", app).responder->wait(60s), (Answer{true, "null"}));
  EXPECT_EQ(app->events().back().name, "patcher:done");
  EXPECT_TRUE(is_permitted("another", "patcher_cancel")) << "any window that may install may cancel";
}

TEST(DispatchCommand, TwoStatusCallsRunAtTheSameTime) {
  TestServer server;
  Release release(server, "1.0");
  std::mutex mutex;
  std::condition_variable both_arrived;
  int arrived = 0;
  // Each request waits until the other has arrived too: only two tasks running at once get past this.
  server.handle("/client/manifest", [&](const httplib::Request&, httplib::Response& response) {
    std::unique_lock lock(mutex);
    ++arrived;
    both_arrived.notify_all();
    // If the second request never arrives, the wait gives up after 10s and the answer becomes "not
    // together", so serial dispatch fails the expectation instead of hanging.
    bool together = both_arrived.wait_for(lock, 10s, [&] { return arrived >= 2; });
    response.set_content(together ? release.manifest_json() : "not together", "application/json");
  });
  TempDir dir;
  auto app = std::make_shared<FakeApp>(server.base_url(), dir.path());
  auto first = call("patcher_status", app);
  auto second = call("patcher_status", app);
  // The release has no files, so both byte totals are 0 and the state is notInstalled with remote
  // version 1.0.
  Answer expected{true, R"({"state":{"kind":"notInstalled","remote":"1.0","total_bytes":0,"remaining_bytes":0}})"};
  EXPECT_EQ(first.responder->wait(), expected);
  EXPECT_EQ(second.responder->wait(), expected);
}

TEST(DispatchCommand, ShowWindowAnswersNullInPlace) {
  auto app = std::make_shared<FakeApp>("", std::nullopt);
  auto shown = call("show_window", app);
  EXPECT_TRUE(shown.taken);
  // show_window answers inside the call itself, so the answer is already there with a zero wait.
  EXPECT_EQ(shown.responder->wait(0s), (Answer{true, "null"}));
  EXPECT_EQ(app->windows_shown(), 1);
}

TEST(DispatchCommand, DownloadLimitIsKeptForLaterInstallsOnlyWhenItIsAWholeRateWithinBounds) {
  auto app = std::make_shared<FakeApp>("", std::nullopt);
  EXPECT_EQ(app->download_limit(), std::nullopt) << "off until the page sets it";
  struct Case {
    nlohmann::json arguments;
    std::optional<std::uint64_t> kept;  // empty: refused, the limit before stays
  };
  // 1 << 20 is 1048576; it is restored before every case, so a refused case shows up as this value
  // left unchanged.
  const std::uint64_t before = 1 << 20;
  // Accepted limits are integers from 65536 to 2^40 inclusive, and extra keys are ignored; 65535
  // and 2^40 + 1 sit just outside. Whole floats such as 131072.0, strings, booleans, arrays, a
  // misspelled key, a missing key and non-object arguments are all refused.
  for (const Case& c : {
           Case{{{"bytes_per_second", 65536}}, 65536},
           Case{{{"bytes_per_second", std::uint64_t{1} << 40}}, std::uint64_t{1} << 40},
           Case{{{"bytes_per_second", 16 << 20}, {"extra", true}}, 16 << 20},
           Case{{{"bytes_per_second", 65535}}, std::nullopt},
           Case{{{"bytes_per_second", (std::uint64_t{1} << 40) + 1}}, std::nullopt},
           Case{{{"bytes_per_second", 0}}, std::nullopt},
           Case{{{"bytes_per_second", -65536}}, std::nullopt},
           Case{{{"bytes_per_second", 65536.5}}, std::nullopt},
           Case{{{"bytes_per_second", 131072.0}}, std::nullopt},
           Case{{{"bytes_per_second", "1M"}}, std::nullopt},
           Case{{{"bytes_per_second", true}}, std::nullopt},
           Case{{{"bytes_per_second", nlohmann::json::array({65536})}}, std::nullopt},
           Case{{{"bytesPerSecond", 65536}}, std::nullopt},
           Case{nlohmann::json::object(), std::nullopt},
           Case{nlohmann::json::array(), std::nullopt},
           Case{nullptr, std::nullopt},
       }) {
    app->set_download_limit(before);
    auto dispatched = call("patcher_set_download_limit", app, c.arguments);
    EXPECT_TRUE(dispatched.taken);
    if (c.kept) {
      EXPECT_EQ(dispatched.responder->wait(), (Answer{true, "null"})) << c.arguments;
      EXPECT_EQ(app->download_limit(), c.kept) << c.arguments;
    } else {
      EXPECT_EQ(dispatched.responder->wait(), (Answer{false, "\"invalid download limit\""})) << c.arguments;
      EXPECT_EQ(app->download_limit(), before) << c.arguments;
    }
  }
  // An explicit null for bytes_per_second resolves and turns the limit off.
  auto off = call("patcher_set_download_limit", app, {{"bytes_per_second", nullptr}});
  EXPECT_EQ(off.responder->wait(), (Answer{true, "null"}));
  EXPECT_EQ(app->download_limit(), std::nullopt);
}

TEST(DispatchCommand, CallsWithoutTheApplicationAreRejected) {
  for (const char* name : {"show_window", "patcher_status", "patcher_install", "patcher_cancel", "patcher_launch",
                           "patcher_set_download_limit"}) {
    // With no application every command is still permitted, but each rejects with
    // kNoApplicationError as a JSON string.
    auto dispatched = call(name, nullptr);
    EXPECT_TRUE(dispatched.taken) << name;
    EXPECT_EQ(dispatched.responder->wait(), (Answer{false, std::string("\"") + commands::kNoApplicationError + "\""}))
        << name;
    // One answer, not a rejection followed by a second reply.
    EXPECT_EQ(dispatched.responder->answers(), 1);
  }
}

TEST(DispatchCommand, LaunchAnswersWhileFiveCommandsAreStalled) {
  TempDir dir;
  std::vector<Dispatched> stalled;
  std::string manifest_url;
  {
    // The NeverAnswer server holds every connection open; closing this scope destroys it and drops
    // them.
    RawServer server(RawServer::NeverAnswer{});
    manifest_url = server.base_url() + "/client/manifest";
    auto app = std::make_shared<FakeApp>(server.base_url(), dir.path());
    for (const char* name :
         {"patcher_install", "patcher_status", "patcher_install", "patcher_status", "patcher_install"}) {
      stalled.push_back(call(name, app));
    }
    // Five requests held at once show that the five commands run side by side rather than queueing
    // behind one another.
    ASSERT_TRUE(server.wait_for_held(5, 20s)) << "all five commands should be waiting on the server at once";

    auto launched = call("patcher_launch", app);
    EXPECT_EQ(launched.responder->wait(), (Answer{true, "\"would launch: " + (dir.path() / "client").string() + "\""}));
    // No stalled command may have answered, not even with an error, while the server still holds
    // its connection.
    for (auto& command : stalled) EXPECT_EQ(command.responder->answers(), 0) << "answered while the link stalled";
  }

  // The server is gone and has dropped every held connection: each stalled command ends with its error.
  std::string dropped = "http error: error sending request for url (" + manifest_url + ")";
  for (std::size_t i = 0; i < stalled.size(); ++i) {
    // Odd indexes are the status calls, following the order of the list above. Status resolves
    // with an error state holding the message, while install rejects with it.
    bool is_status = i % 2 == 1;
    Answer expected = is_status ? Answer{true, R"({"state":{"kind":"error","message":")" + dropped + R"("}})"}
                                : Answer{false, "\"" + dropped + "\""};
    EXPECT_EQ(stalled[i].responder->wait(), expected) << i;
    EXPECT_EQ(stalled[i].responder->answers(), 1) << i;
  }
}

TEST(DispatchCommand, EveryCallOfABurstIsAnsweredExactlyOnce) {
  TestServer server;
  TempDir dir;
  Release release(server, "2.0");
  // The release has one 64 KiB file and one short file.
  release.add({"bin/game", std::string(64 * 1024, 'g')});
  release.add({"data/map", "labyrinth"});
  release.publish();
  auto app = std::make_shared<FakeApp>(server.base_url(), dir.path());

  // Sixteen rounds of four names make 64 calls, all dispatched before any answer is awaited.
  constexpr int kRounds = 16;
  const std::vector<std::string> names = {"patcher_status", "patcher_install", "patcher_launch", "show_window"};
  std::vector<std::pair<std::string, Dispatched>> calls;
  for (int round = 0; round < kRounds; ++round) {
    for (const auto& name : names) calls.emplace_back(name, call(name, app));
  }

  std::string launched = "\"would launch: " + (dir.path() / "client").string() + "\"";
  for (auto& [name, dispatched] : calls) {
    ASSERT_TRUE(dispatched.taken) << name;
    auto answer = dispatched.responder->wait(60s);
    ASSERT_TRUE(answer) << name << " was never answered";
    // Installs at once turn each other away; only their answer count is fixed.
    if (name == "patcher_status") {
      // Status resolves even when it reports a failure, so only the resolved flag is fixed here.
      EXPECT_TRUE(answer->resolved) << *answer;
    } else if (name == "patcher_launch") {
      EXPECT_EQ(*answer, (Answer{true, launched}));
    } else if (name == "show_window") {
      EXPECT_EQ(*answer, (Answer{true, "null"}));
    }
  }
  for (auto& [name, dispatched] : calls) EXPECT_EQ(dispatched.responder->answers(), 1) << name;
  // Each round shows the window once, so the count must equal kRounds.
  EXPECT_EQ(app->windows_shown(), kRounds);
}

// An application whose every question throws, as a broken library underneath might.
class ThrowingApp final : public AppHandle {
 public:
  // Each of the three getters calls raise_ before returning; emit and show_main_window do nothing,
  // so they never throw.
  explicit ThrowingApp(std::function<void()> raise) : raise_(std::move(raise)) {}

  std::string_view api_base_url() const override {
    raise_();
    // These return values are reached only if raise_ returns without throwing.
    return "";
  }
  std::string_view manifest_public_key() const override {
    raise_();
    return "";
  }
  Result<std::filesystem::path, std::string> app_data_dir() const override {
    raise_();
    return Failure{std::string("unreachable")};
  }
  void emit(std::string_view, const std::string&) noexcept override {}
  void show_main_window() override {}

 private:
  std::function<void()> raise_;
};

TEST(DispatchCommand, ACommandThatThrowsAnythingRejectsWithAnIoMessage) {
  struct Case {
    const char* thrown;
    std::function<void()> raise;
    std::string message;
  };
  // A standard exception's what() follows "io: " in the message; any other thrown type gets the
  // fixed fallback text.
  const Case cases[] = {
      {"a standard exception", [] { throw std::runtime_error("disk on fire"); }, "\"io: disk on fire\""},
      {"an integer", [] { throw 42; }, "\"io: the command failed unexpectedly\""},
      {"a bare string", [] { throw "boom"; }, "\"io: the command failed unexpectedly\""},
  };
  for (const auto& c : cases) {
    auto app = std::make_shared<ThrowingApp>(c.raise);
    // show_window is left out because it uses only show_main_window, which never throws here.
    for (const char* name : {"patcher_status", "patcher_install", "patcher_launch"}) {
      auto dispatched = call(name, app);
      EXPECT_EQ(dispatched.responder->wait(), (Answer{false, c.message})) << name << " throwing " << c.thrown;
      EXPECT_EQ(dispatched.responder->answers(), 1) << name << " throwing " << c.thrown;
    }
  }
}

}  // namespace
}  // namespace quillmere
