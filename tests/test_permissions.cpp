#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include "shell/permissions.h"

namespace quillmere {
namespace {

TEST(PermittedCommands, AreDistinctFacilityOperationNamesWithTheGrantedCountPerFacility) {
  const std::regex command_name("[a-z]+:[a-z]+(_[a-z]+)*");
  std::set<std::string_view> distinct;
  std::map<std::string, int> per_facility;
  for (std::string_view command : permitted_commands()) {
    EXPECT_TRUE(std::regex_match(command.begin(), command.end(), command_name)) << command;
    EXPECT_TRUE(distinct.insert(command).second) << "listed twice: " << command;
    ++per_facility[std::string(command.substr(0, command.find(':')))];
  }
  const std::map<std::string, int> expected = {
      {"app", 7},       {"event", 4}, {"image", 5},     {"menu", 22},    {"notification", 16}, {"opener", 2},
      {"path", 8},      {"resources", 1}, {"tray", 11}, {"webview", 4}, {"window", 28},
  };
  EXPECT_EQ(per_facility, expected);
  EXPECT_EQ(permitted_commands().size(), 108u);
}

TEST(IsPermitted, TheMainWindowMayDragAndMaximiseButNotOtherwiseChangeTheWindow) {
  for (const char* admitted : {"window:start_dragging", "window:toggle_maximize", "window:internal_toggle_maximize",
                               "window:is_visible", "event:listen", "opener:open_url", "app:version",
                               "notification:show"}) {
    EXPECT_TRUE(is_permitted("main", admitted)) << admitted;
  }
  for (const char* refused : {"window:minimize", "window:close", "window:hide", "window:show", "window:set_title",
                              "window:set_size", "window:set_position", "window:destroy", "window:", "", "main",
                              "patcher_status", "WINDOW:START_DRAGGING", "window:start_dragging "}) {
    EXPECT_FALSE(is_permitted("main", refused)) << refused;
  }
}

TEST(IsPermitted, NoOtherWindowGetsAnyCommand) {
  for (const char* label : {"", "Main", "main ", "settings", "mainwindow"}) {
    for (std::string_view command : permitted_commands()) {
      EXPECT_FALSE(is_permitted(label, command)) << label << " " << command;
    }
  }
}

TEST(IsOpenableUrl, OnlyMailTelephoneAndWebUrls) {
  for (const char* openable : {"https://quillmere.example/news", "http://example.com", "HTTPS://EXAMPLE.COM",
                               "Http://example.com", "mailto:support@quillmere.example", "tel:+15551234567",
                               "https:"}) {
    EXPECT_TRUE(is_openable_url(openable)) << openable;
  }
  for (const char* refused : {"ftp://example.com/file", "file:///etc/passwd", "javascript:alert(1)",
                              "data:text/html,<script>alert(1)</script>", "example.com", "//example.com/x",
                              "", " https://example.com", "https//example.com", "httpx://example.com",
                              "shttps://example.com", "/local/path:with-colon"}) {
    EXPECT_FALSE(is_openable_url(refused)) << refused;
  }
}

}  // namespace
}  // namespace quillmere
