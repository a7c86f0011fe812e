/*
 * Tests the bridge between the web page and the native side: parsing page messages, the per-run
 * key that must prefix each message, the check of the page's origin, and the routing of parsed
 * calls. Routing tests go through route, which parses a message and runs it against a FakeWindow
 * with a RecordingResponder. They then compare the one Answer that the responder recorded: its
 * resolved flag and its JSON text. FakeWindow records in calls the operations that act on it, so a
 * test can check both the answer and what reached the window.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/page_channel.h"
#include "platform/url_policy.h"
#include "shell/command_table.h"
#include "support/fake_app.h"
#include "support/fake_window.h"
#include "support/recording_responder.h"

namespace quillmere {
namespace {

using testing::Answer;
using testing::FakeApp;
using testing::RecordingResponder;

using platform::authenticate_bridge_message;
using platform::generate_bridge_key;
using platform::is_page_origin;
using platform::parse_page_message;
using testing::FakeWindow;

// The page's message as the web window hands it up: parsed, and run as a call of `window`.
Answer route(const std::string& text, FakeWindow& window) {
  // A message that does not parse never reaches run_page_call, and its fixed Answer tells a parse
  // failure apart from a refusal.
  auto message = parse_page_message(text);
  if (!message) return {false, "(unparsed)"};
  auto responder = std::make_shared<RecordingResponder>();
  run_page_call(window, std::move(message->call), std::make_shared<FakeApp>("", std::nullopt), responder);
  // When wait returns no answer, the fallback Answer keeps the comparison failing with a readable
  // value.
  return responder->wait().value_or(Answer{false, "(no answer)"});
}

TEST(BridgeCall, ParsesOnlyWellFormedCalls) {
  // The id must be a JSON string, and args arrives unchanged in call.arguments.
  auto message = parse_page_message(R"({"id":"7","command":"patcher_status","args":{"x":1}})");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->id, "7");
  EXPECT_EQ(message->call.command, "patcher_status");
  EXPECT_EQ(message->call.arguments["x"], 1);
  // A missing args member becomes an empty JSON object, not null.
  auto without_arguments = parse_page_message(R"({"id":"8","command":"show_window"})");
  ASSERT_TRUE(without_arguments);
  EXPECT_EQ(without_arguments->call.arguments, nlohmann::json::object());
  // Refused: empty text, JSON null, an array, a numeric id, a missing command, truncated JSON and
  // text that is not JSON.
  for (const char* bad : {"", "null", "[]", R"({"id":8,"command":"x"})", R"({"id":"8"})", "{\"id\":\"1\",", "x"}) {
    EXPECT_FALSE(parse_page_message(bad)) << bad;
  }
}

TEST(BridgeKey, EachRunHasItsOwnUnguessableKey) {
  auto first = generate_bridge_key();
  auto second = generate_bridge_key();
  ASSERT_TRUE(first && second);
  // Each key is 64 lowercase hexadecimal characters, and two calls in one process give different
  // keys.
  EXPECT_EQ(first->size(), 64u);
  EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos) << *first;
  EXPECT_NE(*first, *second);
}

TEST(BridgeKey, OnlyMessagesThatStartWithTheKeyPass) {
  const std::string key(64, 'a');
  const std::string call = R"({"id":"1","command":"show_window"})";
  // The key is stripped and the rest is returned. A message that is only the key passes with an
  // empty call text, which is a present value, not a refusal.
  EXPECT_EQ(authenticate_bridge_message(key + call, key), call);
  EXPECT_EQ(authenticate_bridge_message(key, key), "");

  std::string last_differs = key;
  last_differs.back() = 'b';
  std::string first_differs = key;
  first_differs.front() = 'b';
  // Each forgery misses the key in one way: no prefix at all, a wrong last or first character, one
  // character short at the front, a 63-character prefix with no call, nothing, or 64 NUL bytes.
  for (const std::string& forged : {call, last_differs + call, first_differs + call, key.substr(1) + call,
                                    key.substr(0, 63), std::string(), std::string(64, '\0') + call}) {
    EXPECT_FALSE(authenticate_bridge_message(forged, key)) << forged;
  }
  // Without a key nothing passes, not even an empty message.
  EXPECT_FALSE(authenticate_bridge_message(call, ""));
  EXPECT_FALSE(authenticate_bridge_message("", ""));
}

TEST(BridgeOrigin, OnlyThePageItselfIsTrusted) {
  // The page's own scheme and host pass with or without a path, query or fragment.
  for (const char* trusted : {"quillmere://localhost", "quillmere://localhost/", "quillmere://localhost/home?x=1",
                              "quillmere://localhost#top"}) {
    EXPECT_TRUE(is_page_origin(trusted)) << trusted;
  }
  // Refused: a host that only begins with localhost, an explicit port, another host, the plain
  // http scheme, about:blank and an empty origin.
  for (const char* foreign :
       {"https://evil.example/", "quillmere://localhost.evil.example/", "quillmere://localhost:81/",
        "quillmere://other/", "http://localhost/", "about:blank", ""}) {
    EXPECT_FALSE(is_page_origin(foreign)) << foreign;
  }
}

TEST(BridgeRouting, CommandsGoToTheDispatcher) {
  FakeWindow window;
  // With the FakeApp that route builds, the patcher reports notReady. A name that differs only in
  // case is not found, so command lookup is case-sensitive.
  EXPECT_EQ(route(R"({"id":"1","command":"patcher_status"})", window),
            (Answer{true, R"({"state":{"kind":"notReady","reason":"backend not configured"}})"}));
  EXPECT_EQ(route(R"({"id":"2","command":"Patcher_status"})", window),
            (Answer{false, "\"command Patcher_status not found\""}));
}

TEST(BridgeRouting, ShellOperationsFollowThePermissionSet) {
  FakeWindow window;
  // The default FakeWindow is the main window, where dragging, toggling maximize, the visibility
  // query and the app version are allowed.
  EXPECT_EQ(route(R"({"id":"1","command":"window:start_dragging"})", window), (Answer{true, "null"}));
  EXPECT_EQ(route(R"({"id":"2","command":"window:toggle_maximize"})", window), (Answer{true, "null"}));
  EXPECT_EQ(route(R"({"id":"3","command":"window:is_visible"})", window), (Answer{true, "true"}));
  EXPECT_EQ(route(R"({"id":"4","command":"app:version"})", window), (Answer{true, "\"0.1.0\""}));
  for (const char* refused :
       {"window:minimize", "window:close", "window:hide", "window:set_title", "window:set_size"}) {
    auto answer = route(std::string(R"({"id":"5","command":")") + refused + "\"}", window);
    EXPECT_EQ(answer, (Answer{false, "\"" + std::string(refused) + " not allowed on window main\""}));
  }
  // A window with another label gets no shell operation, not even dragging, and nothing reaches
  // it.
  FakeWindow other("other");
  EXPECT_EQ(route(R"({"id":"6","command":"window:start_dragging"})", other),
            (Answer{false, "\"window:start_dragging not allowed on window other\""}));
  EXPECT_TRUE(other.calls.empty());
  // Only the two acting calls are recorded; the queries and the refused operations leave no entry.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"drag", "maximize"}));
}

TEST(BridgeRouting, OpenerTakesOnlyWebMailAndPhoneUrls) {
  FakeWindow window;
  // http, https, mailto and tel URLs are opened.
  for (const char* url :
       {"https://quillmere.example/news", "http://x.example", "mailto:help@quillmere.example", "tel:+3312345678"}) {
    EXPECT_TRUE(
        route(std::string(R"({"id":"1","command":"opener:open_url","args":{"url":")") + url + "\"}}", window).resolved)
        << url;
  }
  // Other schemes and a relative path are refused.
  for (const char* url : {"ftp://files.example/x", "file:///etc/passwd", "javascript:alert(1)", "relative/path"}) {
    EXPECT_FALSE(
        route(std::string(R"({"id":"1","command":"opener:open_url","args":{"url":")") + url + "\"}}", window).resolved)
        << url;
  }
  // Without a url argument, the call is refused with the same message as a disallowed URL.
  EXPECT_EQ(route(R"({"id":"1","command":"opener:open_url"})", window),
            (Answer{false, "\"opener:open_url not allowed for this URL\""}));
  // Each of the four accepted URLs reached the window once, and the refusals added nothing.
  EXPECT_EQ(window.calls.size(), 4u);
}

// Nothing is granted that nothing answers: a shell operation outside the command table is refused as not
// allowed, on the main window too.
TEST(BridgeRouting, GrantedButUnofferedOperationsAreRefusedClearly) {
  FakeWindow window;
  for (const char* unanswered : {"tray:set_title", "event:listen", "notification:show", "app:bundle_type"}) {
    EXPECT_EQ(route(std::string(R"({"id":"1","command":")") + unanswered + "\"}", window),
              (Answer{false, "\"" + std::string(unanswered) + " not allowed on window main\""}));
  }
  // Each refusal comes before any call on the window.
  EXPECT_TRUE(window.calls.empty());
}

TEST(BridgeRouting, WindowQueriesAnswerWithTheCallersState) {
  FakeWindow window;
  window.maximized = true;
  // The quotes in the title check that the answer escapes it as a JSON string.
  window.window_title = "Quillmere \"beta\"";
  // The answers come from the caller's state: the maximized flag and the title set above, plus the
  // FakeWindow's fixed scale and size.
  const std::pair<const char*, const char*> cases[] = {
      {"window:is_maximized", "true"},
      {"window:is_minimized", "false"},
      {"window:is_maximizable", "true"},
      {"window:is_closable", "true"},
      {"window:title", R"("Quillmere \"beta\"")"},
      {"window:scale_factor", "2"},
      {"window:inner_size", R"({"height":1600,"width":2560})"},
      {"app:identifier", R"("com.quillmere.launcher")"},
  };
  for (const auto& [command, json] : cases) {
    EXPECT_EQ(route(std::string(R"({"id":"1","command":")") + command + "\"}", window), (Answer{true, json}))
        << command;
  }
}

TEST(BridgeRouting, EveryWindowMayAskForThePatcherAndTheMainWindow) {
  // Table commands are not tied to the main window: a window labelled settings still gets the
  // patcher status and can show the main window.
  FakeWindow other("settings");
  EXPECT_EQ(route(R"({"id":"1","command":"patcher_status"})", other),
            (Answer{true, R"({"state":{"kind":"notReady","reason":"backend not configured"}})"}));
  EXPECT_EQ(route(R"({"id":"2","command":"show_window"})", other), (Answer{true, "null"}));
}

}  // namespace
}  // namespace quillmere
