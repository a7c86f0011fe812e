/*
 * Table-driven tests for two parts of the shell: page_route_for_link, which turns a link into a
 * page route, and parse_command_line, which decides between running, help, version and bad usage.
 * The first table expects a route only for an exact lower-case reset path on host localhost with
 * one non-empty token. Any other link, including other schemes, extra query members, fragments,
 * odd characters or an overlong token, must give nullopt. The second table expects help and
 * version to win over other arguments, and each bad-usage result to carry a non-empty problem.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command_line.h"
#include "shell/page_links.h"

namespace quillmere {
namespace {

// Its '-' and '_' characters must pass the token check, since the first case expects this token
// accepted unchanged.
const std::string kToken = "dGhpcyBpcyBhIHRva2VuIG9mIDMyIGJ5dGVzIQ-_xyz";  // as the backend mails them: 43 characters

// Each case pairs a link with the route the page should get; a refused link must yield nullopt,
// not an empty route.
TEST(PageLinks, OnlyAResetLinkWithABackendTokenReachesThePage) {
  struct Case {
    std::string link;
    std::optional<std::string> route;  // nullopt: refused
  };
  // A token of exactly kMaxResetTokenLength characters is accepted and one more 'a' is refused, so
  // the limit is inclusive.
  const std::string longest(kMaxResetTokenLength, 'a');
  // The NUL case is built with an explicit length of 39, which is the 34-character prefix plus
  // "ab\0cd", so the string keeps the bytes after the NUL. Built from the plain literal, it would
  // stop at "token=ab", which this table treats as a valid link.
  const Case cases[] = {
      // Accepted, scheme and host in any case.
      {"quillmere://localhost/reset?token=" + kToken, "/reset?token=" + kToken},
      {"QUILLMERE://LocalHost/reset?token=abc", "/reset?token=abc"},
      {"quillmere://localhost/reset?token=" + longest, "/reset?token=" + longest},
      // Wrong path.
      {"quillmere://localhost/home", std::nullopt},
      {"quillmere://localhost/login?token=abc", std::nullopt},
      {"quillmere://localhost/RESET?token=abc", std::nullopt},
      {"quillmere://localhost/reset", std::nullopt},
      {"quillmere://localhost/reset?token=", std::nullopt},
      {"quillmere://localhost/", std::nullopt},
      {"quillmere://localhost", std::nullopt},
      // Wrong host, port or user.
      {"quillmere://evil.example/reset?token=abc", std::nullopt},
      {"quillmere://localhost.evil.example/reset?token=abc", std::nullopt},
      {"quillmere://localhost:80/reset?token=abc", std::nullopt},
      {"quillmere://user@localhost/reset?token=abc", std::nullopt},
      {"quillmere:///reset?token=abc", std::nullopt},
      {"quillmere:/reset?token=abc", std::nullopt},
      // Extra segments, members and fragments.
      {"quillmere://localhost/reset/?token=abc", std::nullopt},
      {"quillmere://localhost/reset/more?token=abc", std::nullopt},
      {"quillmere://localhost//reset?token=abc", std::nullopt},
      {"quillmere://localhost/x/../reset?token=abc", std::nullopt},
      {"quillmere://localhost/reset?token=abc&next=/home", std::nullopt},
      {"quillmere://localhost/reset?next=/home&token=abc", std::nullopt},
      {"quillmere://localhost/reset?token=abc#top", std::nullopt},
      {"quillmere://localhost/reset?token=abc&token=def", std::nullopt},
      // Characters the backend never puts in a token.
      {"quillmere://localhost/reset?token=ab%2Fcd", std::nullopt},
      {"quillmere://localhost/reset?token=ab+cd", std::nullopt},
      {"quillmere://localhost/reset?token=abc=", std::nullopt},
      {"quillmere://localhost/reset?token=a\"b", std::nullopt},
      {"quillmere://localhost/reset?token=ab\ncd", std::nullopt},
      {"quillmere://localhost/reset?token=ab cd", std::nullopt},
      {std::string("quillmere://localhost/reset?token=ab\0cd", 39), std::nullopt},
      {"quillmere://localhost/reset?token=caf\xc3\xa9", std::nullopt},
      // Overlong.
      {"quillmere://localhost/reset?token=" + longest + "a", std::nullopt},
      {"quillmere://localhost/reset?token=" + std::string(1 << 20, 'a'), std::nullopt},
      // Other schemes, web addresses among them, and no address at all.
      {"https://localhost/reset?token=abc", std::nullopt},
      {"http://quillmere.example/reset?token=abc", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert(1)//quillmere://localhost/reset?token=abc", std::nullopt},
      {"data:text/html,quillmere://localhost/reset?token=abc", std::nullopt},
      {"quillmerex://localhost/reset?token=abc", std::nullopt},
      {" quillmere://localhost/reset?token=abc", std::nullopt},
      {"quillmere://localhost/reset?token=abc ", std::nullopt},
      {"/reset?token=abc", std::nullopt},
      {"", std::nullopt},
  };
  // The failure message shows at most 120 characters, so the 1,048,576-character case doesn't
  // flood the output.
  for (const Case& c : cases) {
    EXPECT_EQ(page_route_for_link(c.link), c.route) << c.link.substr(0, 120);
  }
}

// The link is only carried through here; whether it is acceptable is left to page_route_for_link.
TEST(CommandLine, HelpVersionALinkOrBadUsage) {
  using Action = CommandLine::Action;
  struct Case {
    std::vector<std::string_view> arguments;
    Action action;
    std::optional<std::string> link;
  };
  // "--bogus --help" gives Help and "a b --version" gives Version, so help and version override
  // arguments that would otherwise be bad usage. A second link or an unknown option beside a link
  // is bad usage. "--automation" is expected to be bad usage only in builds without
  // QUILLMERE_WEBDRIVER.
  const Case cases[] = {
      {{}, Action::Run, std::nullopt},
      {{"quillmere://localhost/reset?token=abc"}, Action::Run, "quillmere://localhost/reset?token=abc"},
      // Refused later, by the page's rules, not as bad usage: a desktop may hand over any address.
      {{"https://evil.example/"}, Action::Run, "https://evil.example/"},
      {{"--help"}, Action::Help, std::nullopt},
      {{"-h"}, Action::Help, std::nullopt},
      {{"--version"}, Action::Version, std::nullopt},
      {{"--bogus", "--help"}, Action::Help, std::nullopt},
      {{"a", "b", "--version"}, Action::Version, std::nullopt},
      {{"--bogus"}, Action::BadUsage, std::nullopt},
      {{"-"}, Action::BadUsage, std::nullopt},
      {{"--help=yes"}, Action::BadUsage, std::nullopt},
      {{"--Version"}, Action::BadUsage, std::nullopt},
      {{"quillmere://localhost/reset?token=a", "quillmere://localhost/reset?token=b"}, Action::BadUsage, std::nullopt},
      {{"quillmere://localhost/reset?token=a", "--bogus"}, Action::BadUsage, std::nullopt},
#ifndef QUILLMERE_WEBDRIVER
      {{"--automation"}, Action::BadUsage, std::nullopt},
#endif
  };
  for (const Case& c : cases) {
    std::string shown;
    // Joins the arguments, each followed by a space, so a failing assertion names the command line
    // that caused it.
    for (auto argument : c.arguments) shown += std::string(argument) + " ";
    CommandLine command_line = parse_command_line(c.arguments);
    EXPECT_EQ(command_line.action, c.action) << shown;
    EXPECT_EQ(command_line.link, c.link) << shown;
    // The problem text must be non-empty exactly when the action is BadUsage, and empty for Run,
    // Help and Version.
    EXPECT_EQ(command_line.problem.empty(), c.action != Action::BadUsage) << shown;
  }
}

}  // namespace
}  // namespace quillmere
