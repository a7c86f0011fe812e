/*
 * Tests the embedded page assets against the page fixture directory: lookup by request path,
 * content types, script digests, the content security policy, and the default window icon. The
 * packing tool is run as a child process on small generated page directories to check that bad
 * input stops the build with a message and no output file. Paths of the fixture and of the tool
 * come from compile definitions.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "assets/asset_table.h"
#include "assets/window_icon.h"
#include "support/temp_dir.h"

namespace quillmere {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The page directory the asset table was built from; its files are the expected bytes.
const std::filesystem::path kPage = QUILLMERE_PAGE_FIXTURE;
// Read by the packer as the policy rather than packed as a page file, so the first test skips it.
const std::filesystem::path kPolicy = kPage / "content-security-policy.txt";

TEST(LookupAsset, EveryFileComesBackByteForByte) {
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kPage)) {
    if (!entry.is_regular_file() || entry.path() == kPolicy) continue;
    ++files;
    // A file's key is its path relative to the page directory with a leading "/", e.g.
    // "/assets/index-abc123.js".
    const std::string key = "/" + entry.path().lexically_relative(kPage).generic_string();
    auto asset = lookup_asset(key);
    ASSERT_TRUE(asset) << key;
    EXPECT_EQ(asset->bytes, read_file(entry.path())) << key;
  }
  // The number of page files in the fixture besides the policy file, so an extra or lost file
  // fails here.
  EXPECT_EQ(files, 15);
}

TEST(LookupAsset, ContentTypeFollowsTheExtension) {
  struct Case {
    const char* path;
    std::string_view content_type;
  };
  // "/docs/" resolves to docs/index.html and so is HTML; names with no known extension fall back
  // to octet-stream.
  const Case cases[] = {
      {"/index.html", "text/html"},
      {"/docs/", "text/html"},
      {"/assets/index-abc123.js", "text/javascript"},
      {"/assets/index-abc123.css", "text/css"},
      {"/logo.svg", "image/svg+xml"},
      {"/assets/oswald-latin-400.woff2", "font/woff2"},
      {"/assets/oswald-latin-400.woff", "font/woff"},
      {"/_redirects", "application/octet-stream"},
      {"/hello%20world.txt", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    auto asset = lookup_asset(c.path);
    ASSERT_TRUE(asset) << c.path;
    EXPECT_EQ(asset->content_type, c.content_type) << c.path;
  }
}

TEST(LookupAsset, ResolvesRequestPathsToPageFiles) {
  struct Case {
    const char* request;
    const char* file;
  };
  const Case cases[] = {
      // The document itself, and every client-side route of the page.
      {"", "index.html"},
      {"/", "index.html"},
      {"/index.html", "index.html"},
      {"/home", "index.html"},
      {"/play/lobby/", "index.html"},
      {"/assets/x-unknown.js", "index.html"},
      // Pages by their pretty names.
      {"/about", "about.html"},
      {"/about/", "about.html"},
      {"about", "about.html"},
      {"/docs", "docs/index.html"},
      {"/docs/", "docs/index.html"},
      {"/docs//", "index.html"},  // only one trailing "/" is dropped
      // Percent-decoding.
      {"/hello%20world.txt", "hello world.txt"},
      {"/%61bout", "about.html"},
      {"/caf%C3%A9.txt", "café.txt"},
      {"/100%25.txt", "100%.txt"},
      // Malformed escapes stay as they are, also when cut off at the end.
      {"/100%.txt", "100%.txt"},
      {"/about%", "index.html"},
      {"/about%6", "index.html"},
      {"/about%zz", "index.html"},
      // Bytes that are not UTF-8 become U+FFFD.
      {"/caf%E9.txt", "caf\xEF\xBF\xBD.txt"},
      {"/caf%C3.txt", "caf\xEF\xBF\xBD.txt"},
      // A decoded NUL or "?" is just another byte of a key that is not there.
      {"/about%00", "index.html"},
      {"/about?lang=fr", "index.html"},
      {"/about%3F", "index.html"},
      {"/index.html?", "index.html"},
  };
  for (const Case& c : cases) {
    auto asset = lookup_asset(c.request);
    ASSERT_TRUE(asset) << c.request;
    EXPECT_EQ(asset->bytes, read_file(kPage / c.file)) << "request " << c.request << ", expected " << c.file;
  }
}

TEST(ScriptHashes, AreTheDigestsOfTheChunksAndTheMainScriptInOrder) {
  // openssl dgst -sha256 -binary <file> | base64, for assets/event-0a1b2c.js, assets/window-def456.js
  // and assets/index-abc123.js.
  const std::vector<std::string_view> expected = {
      "'sha256-zoxRaj28Bd2d/6Qd6mxnzRAI7e7/GWIbLzhA1V/BWps='",
      "'sha256-a3y3Rku77pffFkxt5Y3ab9wA1ecEDrqIezOJga1gAD0='",
      "'sha256-04AclOTD/k1kASyhS9IVoQBO2AdivIk8ofHA1ppUMws='",
  };
  // Order matters: the two chunks come before the main script.
  EXPECT_EQ(std::vector<std::string_view>(script_hashes().begin(), script_hashes().end()), expected);
}

TEST(ContentSecurityPolicy, IsThePolicyFileWithoutItsLineFeedAndNotServedAsAPageFile) {
  std::string policy = read_file(kPolicy);
  // The file must end in a line feed, which the embedded policy drops.
  ASSERT_TRUE(policy.ends_with('\n'));
  policy.pop_back();
  EXPECT_EQ(content_security_policy(), policy);
  // Not found as a page file, the policy path falls back to index.html like any unknown route.
  auto served = lookup_asset("/content-security-policy.txt");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->bytes, read_file(kPage / "index.html"));
}

struct PackRun {
  int exit_status = -1;
  std::string messages;
};

PackRun pack(const std::filesystem::path& page, const std::filesystem::path& policy,
             const std::filesystem::path& output) {
  // Arguments are single-quoted for the shell, and 2>&1 merges the tool's error output into the
  // pipe read below.
  const std::string command = "'" QUILLMERE_PACK_ASSETS "' '" + page.string() + "' '" + policy.string() + "' '" +
                              (output / "bytes.cpp").string() + "' '" + (output / "index.gperf").string() + "' 2>&1";
  PackRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  // Reads until fread returns 0, collecting every message the tool prints.
  for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.messages.append(buffer, count);
  const int status = ::pclose(pipe);
  // A tool that did not exit normally, for example one killed by a signal, gets -1.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(PackAssets, AnIncompletePageBuildStopsTheBuildWithAReason) {
  struct Case {
    std::vector<const char*> files;
    std::string_view reason;
  };
  const Case cases[] = {
      {{"index.html", "assets/event-a.js", "assets/window-a.js", "assets/index.js"}, "has no main script"},
      {{"index.html", "assets/event-a.js", "assets/window-a.js", "assets/index-a.js", "assets/index-b.js"},
       "two files for the main script: /assets/index-a.js and /assets/index-b.js"},
      {{}, "holds no files"},
  };
  for (const Case& c : cases) {
    TempDir page;
    TempDir output;
    // Every generated file holds just "x"; only the set of names matters to these checks.
    for (const char* file : c.files) write_file(page.path() / file, "x");
    PackRun run = pack(page.path(), kPolicy, output.path());
    EXPECT_EQ(run.exit_status, 1) << c.reason;
    EXPECT_NE(run.messages.find(c.reason), std::string::npos) << run.messages;
    // A failed build must leave no generated source behind.
    EXPECT_FALSE(std::filesystem::exists(output.path() / "bytes.cpp")) << c.reason;
  }
}

TEST(PackAssets, APolicyThatCannotBeOneHeaderValueStopsTheBuild) {
  struct Case {
    const char* name;
    std::optional<std::string_view> policy;
  };
  const Case cases[] = {
      {"missing", std::nullopt},
      {"empty", ""},
      {"only a line feed", "\n"},
      {"two lines", "default-src 'self'\nscript-src *\n"},
      {"a header injected after a carriage return", "default-src 'self'\r\nX-Injected: 1"},
      {"not ASCII",
       "default-src 'self' https://b\xC3\xBC"
       "cher.example"},
  };
  for (const Case& c : cases) {
    TempDir page;
    TempDir output;
    // A page with a document and a main script, so only the policy can make the build fail.
    write_file(page.path() / "index.html", "x");
    write_file(page.path() / "assets/index-a.js", "x");
    const std::filesystem::path policy = page.path() / "content-security-policy.txt";
    // The "missing" case writes no policy file at all.
    if (c.policy) write_file(policy, *c.policy);
    PackRun run = pack(page.path(), policy, output.path());
    EXPECT_EQ(run.exit_status, 1) << c.name;
    // The message must name the policy file that was rejected.
    EXPECT_NE(run.messages.find(policy.string()), std::string::npos) << c.name << ": " << run.messages;
    EXPECT_FALSE(std::filesystem::exists(output.path() / "bytes.cpp")) << c.name;
  }
}

TEST(DefaultWindowIcon, IsThe32PixelIconAsStraightRgba) {
  auto pixels = default_window_icon_rgba();
  ASSERT_EQ(pixels.size(), 32u * 32u * 4u);
  // Straight RGBA puts alpha at byte 3 of each pixel; pixel (31, 31) is at byte (31 * 32 + 31) * 4
  // + 3 = 4095, the last one.
  auto alpha_at = [&](int x, int y) { return pixels[(y * 32 + x) * 4 + 3]; };
  // The hexagon leaves the corners clear and covers the middle.
  EXPECT_EQ(alpha_at(0, 0), 0);
  EXPECT_EQ(alpha_at(31, 31), 0);
  EXPECT_EQ(alpha_at(16, 16), 255);
}

}  // namespace
}  // namespace quillmere
