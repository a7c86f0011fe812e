#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "lib/dispatcher.h"
#include "support/fake_app.h"
#include "support/recording_responder.h"
#include "support/release.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace quillmere {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::FakeApp;
using testing::RecordingResponder;
using testing::Release;
using testing::TempDir;
using testing::TestServer;

struct Dispatched {
  bool taken;
  std::shared_ptr<RecordingResponder> responder;
};

Dispatched call(const std::string& name, std::shared_ptr<AppHandle> app,
                nlohmann::json arguments = nlohmann::json::object()) {
  auto responder = std::make_shared<RecordingResponder>();
  bool taken = dispatch_command({name, std::move(arguments), std::move(app), responder});
  return {taken, responder};
}

TEST(DispatchCommand, MatchesNamesByteForByte) {
  auto app = std::make_shared<FakeApp>("", std::nullopt);
  for (const char* name : {"Patcher_status", "patcher_status ", " patcher_status", "patcher_stat", "patcher_statuses",
                           "PATCHER_INSTALL", "show_Window", "", "patcher:status"}) {
    auto dispatched = call(name, app);
    EXPECT_FALSE(dispatched.taken) << name;
    EXPECT_EQ(dispatched.responder->wait(0s), std::nullopt) << "unknown names are left to the bridge: " << name;
  }
}

TEST(DispatchCommand, ArgumentsAreNeverRead) {
  auto app = std::make_shared<FakeApp>("", std::nullopt);
  auto plain = call("patcher_status", app);
  auto stuffed = call("patcher_status", app, {{"baseUrl", "http://evil.invalid"}, {"force", true}, {"path", "/"}});
  ASSERT_TRUE(plain.taken && stuffed.taken);
  Answer expected{true, R"({"state":{"kind":"notReady","reason":"backend not configured"}})"};
  EXPECT_EQ(plain.responder->wait(), expected);
  EXPECT_EQ(stuffed.responder->wait(), expected);
}

TEST(DispatchCommand, PatcherErrorsRejectWithTheMessageAsAJsonString) {
  auto app = std::make_shared<FakeApp>("", std::nullopt);
  auto installed = call("patcher_install", app);
  EXPECT_EQ(installed.responder->wait(), (Answer{false, "\"backend not configured (set API_BASE_URL)\""}));
  auto launched = call("patcher_launch", app);
  EXPECT_EQ(launched.responder->wait(), (Answer{false, "\"io: unknown path\""}));
  EXPECT_TRUE(app->events_named("patcher:launch").empty());
}

TEST(DispatchCommand, LaunchAnnouncesTheBareRootAndAnswersWithIt) {
  TempDir dir;
  auto app = std::make_shared<FakeApp>("", dir.path());
  auto launched = call("patcher_launch", app);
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
  Release release(server, "3.1");
  release.add({"a", "alpha"});
  release.publish();
  auto app = std::make_shared<FakeApp>(server.base_url(), dir.path());
  EXPECT_EQ(call("patcher_install", app).responder->wait(), (Answer{true, "null"}));
  EXPECT_EQ(app->events().back().name, "patcher:done");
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
    bool together = both_arrived.wait_for(lock, 10s, [&] { return arrived >= 2; });
    response.set_content(together ? release.manifest_json() : "not together", "application/json");
  });
  TempDir dir;
  auto app = std::make_shared<FakeApp>(server.base_url(), dir.path());
  auto first = call("patcher_status", app);
  auto second = call("patcher_status", app);
  Answer expected{true, R"({"state":{"kind":"notInstalled","remote":"1.0","total_bytes":0}})"};
  EXPECT_EQ(first.responder->wait(), expected);
  EXPECT_EQ(second.responder->wait(), expected);
}

TEST(DispatchCommand, ShowWindowAnswersNullInPlace) {
  auto app = std::make_shared<FakeApp>("", std::nullopt);
  auto shown = call("show_window", app);
  EXPECT_TRUE(shown.taken);
  EXPECT_EQ(shown.responder->wait(0s), (Answer{true, "null"}));
  EXPECT_EQ(app->windows_shown(), 1);
}

TEST(DispatchCommand, CallsWithoutTheApplicationAreRejected) {
  for (const char* name : {"show_window", "patcher_status", "patcher_install", "patcher_launch"}) {
    auto dispatched = call(name, nullptr);
    EXPECT_TRUE(dispatched.taken) << name;
    EXPECT_EQ(dispatched.responder->wait(), (Answer{false, std::string("\"") + kNoApplicationError + "\""})) << name;
    EXPECT_EQ(dispatched.responder->answers(), 1);
  }
}

}  // namespace
}  // namespace quillmere
