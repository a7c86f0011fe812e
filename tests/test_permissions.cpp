/*
 * Checks the command table the shell answers from and the two policies built on it. is_permitted
 * decides from a window label and a command name whether a call is allowed, and is_openable_url
 * decides which URLs may be opened. The table is walked directly to check naming, uniqueness,
 * handlers and counts per facility, and is_permitted is compared entry by entry with each
 * command's callers field. Matching is probed for exactness with changes of case, added whitespace
 * and near-miss names.
 */
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include "platform/url_policy.h"
#include "shell/command_table.h"

namespace quillmere {
namespace {

using platform::is_openable_url;

TEST(PermittedCommands, AreDistinctFacilityOperationNamesWithTheGrantedCountPerFacility) {
  // Names with a colon are lower-case facility:operation pairs with underscores between words;
  // names without a colon are the program's own commands.
  const std::regex shell_operation("[a-z]+:[a-z]+(_[a-z]+)*");
  const std::regex program_command("[a-z]+(_[a-z]+)*");
  std::set<std::string_view> distinct;
  std::map<std::string, int> per_facility;
  for (const Command& command : command_table()) {
    const std::string_view name = command.name;
    const bool is_operation = name.find(':') != std::string_view::npos;
    EXPECT_TRUE(std::regex_match(name.begin(), name.end(), is_operation ? shell_operation : program_command)) << name;
    // set::insert sets second to false for a name already seen, which flags a duplicate.
    EXPECT_TRUE(distinct.insert(name).second) << "listed twice: " << name;
    EXPECT_NE(command.body, nullptr) << name;
    if (is_operation) ++per_facility[std::string(name.substr(0, name.find(':')))];
  }
  // 3 + 1 + 17 gives 21 facility operations, so a table of 30 leaves 9 program commands.
  const std::map<std::string, int> expected = {{"app", 3}, {"opener", 1}, {"window", 17}};
  EXPECT_EQ(per_facility, expected);
  EXPECT_EQ(command_table().size(), 30u);
}

TEST(IsPermitted, TheMainWindowMayDragAndMaximiseButNotOtherwiseChangeTheWindow) {
  for (const char* admitted :
       {"window:start_dragging", "window:toggle_maximize", "window:internal_toggle_maximize", "window:is_visible",
        "opener:open_url", "app:version", "patcher_status", "show_window"}) {
    EXPECT_TRUE(is_permitted("main", admitted)) << admitted;
  }
  for (const char* refused : {"window:minimize", "window:close", "window:hide", "window:show", "window:set_title",
                              "window:set_size", "window:set_position", "window:destroy", "window:", "", "main",
                              "patcher:status", "WINDOW:START_DRAGGING", "window:start_dragging "}) {
    // The refused names include near-misses: upper case, a trailing space, a bare facility prefix,
    // an empty name, and patcher:status, which is a program command's name with a colon in it.
    EXPECT_FALSE(is_permitted("main", refused)) << refused;
  }
}

TEST(IsPermitted, NoOtherWindowGetsAnyCommand) {
  // Labels that differ from main only by case or whitespace count as other windows, and for them
  // only commands marked AnyWindow pass.
  for (const char* label : {"", "Main", "main ", "settings", "mainwindow"}) {
    for (const Command& command : command_table()) {
      EXPECT_EQ(is_permitted(label, command.name), command.callers == Callers::AnyWindow)
          << label << " " << command.name;
    }
  }
}

// What a window may call is exactly what the table answers for it: the names that an earlier, hand-kept
// permission list granted without anything to answer them are refused on every window.
TEST(IsPermitted, AllowsExactlyTheAnsweredNamesPerWindow) {
  for (const char* label : {"main", "settings"}) {
    for (const Command& command : command_table()) {
      // main may call every command in the table, while any other label may call only the
      // AnyWindow ones.
      EXPECT_EQ(is_permitted(label, command.name),
                command.callers == Callers::AnyWindow || std::string_view(label) == "main")
          << label << " " << command.name;
    }
    // These look like valid facility operations but have no table entry, so every label refuses
    // them, main included.
    for (const char* unanswered :
         {"app:shell_version", "event:listen", "event:emit", "image:create", "menu:popup", "notification:show",
          "opener:reveal_item_in_dir", "path:resolve", "resources:close", "tray:set_title", "webview:toggle_devtools",
          "window:theme", "window:cursor_position", "window:current_monitor"}) {
      EXPECT_FALSE(is_permitted(label, unanswered)) << label << " " << unanswered;
    }
  }
}

// The scheme is matched without regard to case and must be http, https, mailto or tel followed
// directly by a colon. "https:" with nothing after it passes, so only the scheme is checked.
TEST(IsOpenableUrl, OnlyMailTelephoneAndWebUrls) {
  for (const char* openable :
       {"https://quillmere.example/news", "http://example.com", "HTTPS://EXAMPLE.COM", "Http://example.com",
        "mailto:support@quillmere.example", "tel:+15551234567", "https:"}) {
    EXPECT_TRUE(is_openable_url(openable)) << openable;
  }
  for (const char* refused :
       {"ftp://example.com/file", "file:///etc/passwd", "javascript:alert(1)",
        "data:text/html,<script>alert(1)</script>", "example.com", "//example.com/x", "", " https://example.com",
        "https//example.com", "httpx://example.com", "shttps://example.com", "/local/path:with-colon"}) {
    // Refused cases include a leading space, a missing colon, a scheme with extra letters before
    // or after it, a relative reference and a path whose colon comes after a slash.
    EXPECT_FALSE(is_openable_url(refused)) << refused;
  }
}

}  // namespace
}  // namespace quillmere
