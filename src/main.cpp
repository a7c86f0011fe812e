#include "shell/startup.h"

#ifdef QUILLMERE_WEBDRIVER
#include <string_view>

#include "shell/window_handlers.h"

// The end-to-end build: WebKitWebDriver starts it with --automation to drive the main window's page, and the
// run reads the page's errors from its console.
int main(int argc, char** argv) {
  quillmere::platform::Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") {
      options.automated_window = quillmere::kMainWindowLabel;
      options.console_to_stdout = true;
    }
  }
  return quillmere::run(options);
}
#else
int main() { return quillmere::run(); }
#endif
