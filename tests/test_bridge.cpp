#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/bridge.h"
#include "support/fake_app.h"
#include "support/recording_responder.h"

namespace quillmere {
namespace {

using testing::Answer;
using testing::FakeApp;
using testing::RecordingResponder;

class FakeFacilities final : public ShellFacilities {
 public:
  void start_dragging() override { done.push_back("drag"); }
  void toggle_maximize() override { done.push_back("maximize"); }
  void open_url(const std::string& url) override { done.push_back("open " + url); }
  std::optional<nlohmann::json> query(std::string_view command) override {
    if (command == "window:is_visible") return true;
    return std::nullopt;
  }
  std::vector<std::string> done;
};

Answer route(const std::string& message, FakeFacilities& facilities, std::string_view window = "main") {
  auto call = parse_bridge_call(message);
  if (!call) return {false, "(unparsed)"};
  auto responder = std::make_shared<RecordingResponder>();
  route_bridge_call(std::move(*call), window, std::make_shared<FakeApp>("", std::nullopt), facilities, responder);
  return responder->wait().value_or(Answer{false, "(no answer)"});
}

TEST(BridgeCall, ParsesOnlyWellFormedCalls) {
  auto call = parse_bridge_call(R"({"id":"7","command":"patcher_status","args":{"x":1}})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->id, "7");
  EXPECT_EQ(call->command, "patcher_status");
  EXPECT_EQ(call->arguments["x"], 1);
  EXPECT_TRUE(parse_bridge_call(R"({"id":"8","command":"show_window"})"));
  for (const char* bad : {"", "null", "[]", R"({"id":8,"command":"x"})", R"({"id":"8"})", "{\"id\":\"1\",", "x"}) {
    EXPECT_FALSE(parse_bridge_call(bad)) << bad;
  }
}

TEST(BridgeKey, EachRunHasItsOwnUnguessableKey) {
  auto first = generate_bridge_key();
  auto second = generate_bridge_key();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), 64u);
  EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos) << *first;
  EXPECT_NE(*first, *second);
}

TEST(BridgeKey, OnlyMessagesThatStartWithTheKeyPass) {
  const std::string key(64, 'a');
  const std::string call = R"({"id":"1","command":"show_window"})";
  EXPECT_EQ(authenticate_bridge_message(key + call, key), call);
  EXPECT_EQ(authenticate_bridge_message(key, key), "");

  std::string last_differs = key;
  last_differs.back() = 'b';
  std::string first_differs = key;
  first_differs.front() = 'b';
  for (const std::string& forged : {call, last_differs + call, first_differs + call, key.substr(1) + call,
                                    key.substr(0, 63), std::string(), std::string(64, '\0') + call}) {
    EXPECT_FALSE(authenticate_bridge_message(forged, key)) << forged;
  }
  // Without a key nothing passes, not even an empty message.
  EXPECT_FALSE(authenticate_bridge_message(call, ""));
  EXPECT_FALSE(authenticate_bridge_message("", ""));
}

TEST(BridgeOrigin, OnlyThePageItselfIsTrusted) {
  for (const char* trusted : {"quillmere://localhost", "quillmere://localhost/", "quillmere://localhost/home?x=1",
                              "quillmere://localhost#top"}) {
    EXPECT_TRUE(is_page_origin(trusted)) << trusted;
  }
  for (const char* foreign : {"https://evil.example/", "quillmere://localhost.evil.example/", "quillmere://localhost:81/",
                              "quillmere://other/", "http://localhost/", "about:blank", ""}) {
    EXPECT_FALSE(is_page_origin(foreign)) << foreign;
  }
}

TEST(BridgeRouting, CommandsGoToTheDispatcher) {
  FakeFacilities facilities;
  EXPECT_EQ(route(R"({"id":"1","command":"patcher_status"})", facilities),
            (Answer{true, R"({"state":{"kind":"notReady","reason":"backend not configured"}})"}));
  EXPECT_EQ(route(R"({"id":"2","command":"Patcher_status"})", facilities),
            (Answer{false, "\"command Patcher_status not found\""}));
}

TEST(BridgeRouting, ShellOperationsFollowThePermissionSet) {
  FakeFacilities facilities;
  EXPECT_EQ(route(R"({"id":"1","command":"window:start_dragging"})", facilities), (Answer{true, "null"}));
  EXPECT_EQ(route(R"({"id":"2","command":"window:toggle_maximize"})", facilities), (Answer{true, "null"}));
  EXPECT_EQ(route(R"({"id":"3","command":"window:is_visible"})", facilities), (Answer{true, "true"}));
  EXPECT_EQ(route(R"({"id":"4","command":"app:version"})", facilities), (Answer{true, "\"0.1.0\""}));
  for (const char* refused : {"window:minimize", "window:close", "window:hide", "window:set_title", "window:set_size"}) {
    auto answer = route(std::string(R"({"id":"5","command":")") + refused + "\"}", facilities);
    EXPECT_EQ(answer, (Answer{false, "\"" + std::string(refused) + " not allowed on window main\""}));
  }
  EXPECT_FALSE(route(R"({"id":"6","command":"window:start_dragging"})", facilities, "other").resolved);
  EXPECT_EQ(facilities.done, (std::vector<std::string>{"drag", "maximize"}));
}

TEST(BridgeRouting, OpenerTakesOnlyWebMailAndPhoneUrls) {
  FakeFacilities facilities;
  for (const char* url : {"https://quillmere.example/news", "http://x.example", "mailto:help@quillmere.example",
                          "tel:+3312345678"}) {
    EXPECT_TRUE(route(std::string(R"({"id":"1","command":"opener:open_url","args":{"url":")") + url + "\"}}",
                      facilities)
                    .resolved)
        << url;
  }
  for (const char* url : {"ftp://files.example/x", "file:///etc/passwd", "javascript:alert(1)", "relative/path"}) {
    EXPECT_FALSE(route(std::string(R"({"id":"1","command":"opener:open_url","args":{"url":")") + url + "\"}}",
                       facilities)
                     .resolved)
        << url;
  }
  EXPECT_FALSE(route(R"({"id":"1","command":"opener:open_url"})", facilities).resolved);
  EXPECT_EQ(facilities.done.size(), 4u);
}

TEST(BridgeRouting, GrantedButUnofferedOperationsAreRefusedClearly) {
  FakeFacilities facilities;
  EXPECT_EQ(route(R"({"id":"1","command":"tray:set_title"})", facilities),
            (Answer{false, "\"tray:set_title is not available on this platform\""}));
}

}  // namespace
}  // namespace quillmere
