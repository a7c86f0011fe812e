#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gtk/url_opener.h"
#include "support/temp_dir.h"

namespace quillmere::platform::gtk {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Only a guard against a hang: the wait ends as soon as every URL has arrived.
constexpr auto limit = 30s;

// A desktop of its own whose default handler for every scheme below is a script that notes the URL and
// then keeps running as long as the desktop exists, as a browser that is slow to start would.
class FakeDesktop {
 public:
  FakeDesktop() {
    const auto data = root_.path() / "data";
    const auto config = root_.path() / "config";
    testing::write_file(root_.path() / "handler", "#!/bin/sh\nprintf '%s\\n' \"$1\" >>\"" + opened_.string() +
                                                      "\"\n"
                                                      "while [ -e \"$0\" ]; do sleep 0.1; done\n");
    std::filesystem::permissions(root_.path() / "handler", std::filesystem::perms::owner_all);
    testing::write_file(
        data / "applications" / "quillmere-test-handler.desktop",
        "[Desktop Entry]\nType=Application\nName=Handler\nExec=" + (root_.path() / "handler").string() + " %u\n");
    std::string defaults = "[Default Applications]\n";
    for (const char* scheme : {"https", "http", "mailto", "tel", "ftp", "javascript"}) {
      defaults += std::string("x-scheme-handler/") + scheme + "=quillmere-test-handler.desktop\n";
    }
    testing::write_file(config / "mimeapps.list", defaults);
    // Set before GIO first reads the desktop's applications, so that it sees only these.
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_DATA_DIRS", data.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", config.c_str(), 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
    ::unsetenv("GIO_USE_PORTALS");
  }
  std::vector<std::string> opened() const {
    std::vector<std::string> urls;
    if (!std::filesystem::exists(opened_)) return urls;
    std::istringstream lines(testing::read_file(opened_));
    for (std::string line; std::getline(lines, line);) urls.push_back(line);
    std::sort(urls.begin(), urls.end());
    return urls;
  }

 private:
  TempDir root_;
  std::filesystem::path opened_ = root_.path() / "opened";
};

// Runs the main context, where the opener's launches proceed, until `count` URLs have arrived.
std::vector<std::string> run_until_opened(const FakeDesktop& desktop, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  guint tick = g_timeout_add(
      50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (desktop.opened().size() < count && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return desktop.opened();
}

TEST(UrlOpener, HandsPermittedUrlsToTheDefaultHandlerAndNeverWaitsForIt) {
  FakeDesktop desktop;
  const std::vector<std::string> refused = {"ftp://files.example/x", "javascript:alert(1)", "relative/path"};
  const std::vector<std::string> permitted = {"http://x.example/", "https://quillmere.example/news",
                                              "mailto:help@quillmere.example", "tel:+3312345678"};
  for (const std::string& url : refused) open_with_default_handler(url);
  // Every handler started here keeps running, so returning from each call shows that none is waited for.
  for (const std::string& url : permitted) open_with_default_handler(url);

  EXPECT_EQ(run_until_opened(desktop, permitted.size()), permitted);
}

}  // namespace
}  // namespace quillmere::platform::gtk
