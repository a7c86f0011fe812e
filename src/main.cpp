#include <cstdio>
#include <string_view>
#include <vector>

#include "cli/terminal_text.h"
#include "core/version.h"
#include "shell/command_line.h"
#include "shell/startup.h"
#ifdef QUILLMERE_WEBDRIVER
#include "shell/window_handlers.h"
#endif

// Help, version and a mistake on the command line are answered before anything opens: no display, no session
// bus, no data directory.
int main(int argc, char** argv) {
  using quillmere::CommandLine;
  auto command_line = quillmere::parse_command_line(std::vector<std::string_view>(argv + 1, argv + argc));
  switch (command_line.action) {
    case CommandLine::Action::Help: std::fputs(quillmere::kLauncherUsage, stdout); return 0;
    case CommandLine::Action::Version:
      std::printf("quillmere %.*s\n", static_cast<int>(quillmere::kVersion.size()), quillmere::kVersion.data());
      return 0;
    case CommandLine::Action::BadUsage:
      std::fprintf(stderr, "quillmere: %s\n\n%s", quillmere::cli::terminal_text(command_line.problem).c_str(),
                   quillmere::kLauncherUsage);
      return quillmere::kExitBadUsage;
    case CommandLine::Action::Run: break;
  }
  quillmere::platform::Options options;
#ifdef QUILLMERE_WEBDRIVER
  // The end-to-end build: WebKitWebDriver starts it with --automation to drive the main window's page, and the
  // run reads the page's errors from its console.
  if (command_line.automation) {
    options.automated_window = quillmere::kMainWindowLabel;
    options.console_to_stdout = true;
  }
#endif
  return quillmere::run(options, quillmere::kApiBaseUrl, command_line.link.value_or(""));
}
