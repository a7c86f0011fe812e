/*
 * Reads the launcher's arguments into a CommandLine in two passes. The first pass looks only for
 * help or version. The second keeps at most one non-option argument as the link and turns anything
 * else into BadUsage with a problem text.
 */
#include "shell/command_line.h"

#include <utility>

namespace quillmere {

const char* const kLauncherUsage =
    "usage: quillmere [URL]\n"
    "       quillmere --help|--version\n"
    "\n"
    "Opens the Quillmere launcher, or brings the one already running forward.\n"
    "URL, when it is a password-reset link (quillmere://localhost/reset?token=...), opens the launcher\n"
    "on it; any other address is ignored.\n"
    "\n"
    "  -h, --help  print this text and exit\n"
    "  --version   print the launcher's version and exit\n";

CommandLine parse_command_line(const std::vector<std::string_view>& arguments) {
  auto answer = [](CommandLine::Action action, std::string problem = {}) {
    CommandLine command_line;
    command_line.action = action;
    command_line.problem = std::move(problem);
    return command_line;
  };
  // Example: ["--bogus", "--help"] gives Help, not BadUsage. An empty list gives Run with no link.
  for (std::string_view argument : arguments) {
    if (argument == "--help" || argument == "-h") return answer(CommandLine::Action::Help);
    if (argument == "--version") return answer(CommandLine::Action::Version);
  }
  CommandLine command_line;
  for (std::string_view argument : arguments) {
#ifdef QUILLMERE_WEBDRIVER
    if (argument == "--automation") {
      command_line.automation = true;
      continue;
    }
#endif
    // Anything starting with "-", "-" alone included, counts as an option. The link is kept as
    // given, without any check here.
    if (argument.starts_with("-"))
      return answer(CommandLine::Action::BadUsage, "unknown option " + std::string(argument));
    if (command_line.link) return answer(CommandLine::Action::BadUsage, "more than one URL");
    command_line.link = std::string(argument);
  }
  return command_line;
}

}  // namespace quillmere
