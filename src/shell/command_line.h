#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

// What the launcher is asked to do by its command line: `quillmere [URL]`, `--help` or `--version`.
struct CommandLine {
  enum class Action { Run, Help, Version, BadUsage };
  Action action = Action::Run;
  // The one argument that is not an option, as given: the link to open the page on, when the page takes it.
  std::optional<std::string> link;
  // What was wrong, for BadUsage.
  std::string problem;
#ifdef QUILLMERE_WEBDRIVER
  bool automation = false;
#endif
};

inline constexpr int kExitBadUsage = 2;

extern const char* const kLauncherUsage;

// Reads the arguments that follow the program's name. Help and version win over everything else, so that they
// answer even beside a mistake.
CommandLine parse_command_line(const std::vector<std::string_view>& arguments);

}  // namespace quillmere
