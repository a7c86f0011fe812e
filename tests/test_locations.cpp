/*
 * Checks how per-user data, cache and configuration directories are derived from the XDG variables
 * and HOME, where the install-state file and install root sit under the data directory, and how
 * that state file is read and written. ScopedEnvironment swaps environment variables for a single
 * scope, so each case sees exactly the variables it lists. FakeApp supplies the data directory
 * directly to the location tests, and nullopt stands for one that cannot be resolved. The
 * state-file tests work in a TempDir and inspect the bytes on disk, so they check both the parsed
 * result and that reading leaves files and directories as they were.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "core/data_directory.h"
#include "patcher/locations.h"
#include "support/fake_app.h"
#include "support/temp_dir.h"

namespace quillmere {
namespace {

using testing::FakeApp;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Sets or clears an environment variable for one test and puts the old value back afterwards.
class ScopedEnvironment {
 public:
  // The old value is captured before anything changes, so the destructor can restore it. A nullopt
  // value unsets the variable instead of setting it to empty, which lets a case tell an unset
  // variable from an empty one.
  ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name) {
    // The pointer getenv returns may be invalidated by a later setenv, so it is copied into a
    // string at once.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  // Objects declared later in a scope are destroyed first, so nested guards for the same name
  // unwind in reverse order and leave the value that was there before the first of them.
  ~ScopedEnvironment() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  // Holds the caller's pointer without copying it, so the string must outlive the guard; every use
  // here passes a string literal.
  const char* name_;
  // nullopt when the variable was unset at construction, which makes the destructor unset it
  // instead of setting it to empty.
  std::optional<std::string> old_;
};

TEST(AppDataDir, FollowsXdgDataHomeThenHome) {
  struct Case {
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> home;
    std::optional<std::string> expected;  // nullopt: unknown path
  };
  // An absolute XDG_DATA_HOME wins. An unset, empty or relative one falls back to HOME plus
  // .local/share. When HOME is also unset, empty or relative, resolution fails with the text
  // "unknown path".
  const Case cases[] = {
      {"/data", "/home/ann", "/data/com.quillmere.launcher"},
      {std::nullopt, "/home/ann", "/home/ann/.local/share/com.quillmere.launcher"},
      {"", "/home/ann", "/home/ann/.local/share/com.quillmere.launcher"},
      {"relative/dir", "/home/ann", "/home/ann/.local/share/com.quillmere.launcher"},
      {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "", std::nullopt},
      {"relative", "also/relative", std::nullopt},
  };
  // Both guards are declared inside the loop body, so each case restores the environment before
  // the next case sets its own.
  for (const Case& c : cases) {
    ScopedEnvironment xdg("XDG_DATA_HOME", c.xdg_data_home);
    ScopedEnvironment home("HOME", c.home);
    auto directory = resolve_app_data_dir();
    if (c.expected) {
      // ASSERT ends the test at the first missing directory, because dereferencing an error result
      // would be invalid. The expected path is streamed to identify the failing case.
      ASSERT_TRUE(directory) << *c.expected;
      EXPECT_EQ(directory->string(), *c.expected);
    } else {
      ASSERT_FALSE(directory);
      EXPECT_EQ(directory.error(), "unknown path");
    }
  }
}

// The data directory's rules above, with its own variable and fallback.
TEST(AppCacheDir, FollowsXdgCacheHomeThenHome) {
  ScopedEnvironment home("HOME", "/home/ann");
  {
    ScopedEnvironment xdg("XDG_CACHE_HOME", "/cache");
    EXPECT_EQ(resolve_app_cache_dir()->string(), "/cache/com.quillmere.launcher");
  }
  {
    ScopedEnvironment xdg("XDG_CACHE_HOME", "relative");
    EXPECT_EQ(resolve_app_cache_dir()->string(), "/home/ann/.cache/com.quillmere.launcher");
    // Declared after the XDG guard in the same block, this clears HOME while XDG_CACHE_HOME is
    // still relative, so neither source is usable. On leaving the block HOME is restored first,
    // then XDG_CACHE_HOME.
    ScopedEnvironment no_home("HOME", std::nullopt);
    EXPECT_FALSE(resolve_app_cache_dir());
  }
}

// The player's settings: the same rules again, with the configuration directory's variable and fallback.
TEST(AppConfigDir, FollowsXdgConfigHomeThenHome) {
  ScopedEnvironment home("HOME", "/home/ann");
  {
    ScopedEnvironment xdg("XDG_CONFIG_HOME", "/config");
    EXPECT_EQ(resolve_app_config_dir()->string(), "/config/com.quillmere.launcher");
  }
  {
    ScopedEnvironment xdg("XDG_CONFIG_HOME", "relative");
    EXPECT_EQ(resolve_app_config_dir()->string(), "/home/ann/.config/com.quillmere.launcher");
    // As in the cache test, a relative XDG_CONFIG_HOME with no HOME leaves nothing to resolve
    // from.
    ScopedEnvironment no_home("HOME", std::nullopt);
    EXPECT_FALSE(resolve_app_config_dir());
  }
}

TEST(Locations, StateFileAndInstallRootLieSideBySide) {
  // With the data directory fixed at /data/app, both paths are built by appending a fixed name to
  // it.
  FakeApp app("", "/data/app");
  EXPECT_EQ(state_path(app)->string(), "/data/app/install.json");
  EXPECT_EQ(install_root(app)->string(), "/data/app/client");
}

TEST(Locations, UnresolvableDataDirIsAnIoError) {
  // A data directory that cannot be resolved makes every location fail, and each call reports it
  // as an io error carrying the resolver's text. Reading is the exception: it turns the failure
  // into no version.
  FakeApp app("", std::nullopt);
  EXPECT_EQ(install_root(app).error().message(), "io: unknown path");
  EXPECT_EQ(state_path(app).error().message(), "io: unknown path");
  EXPECT_EQ(read_install_state(app), std::nullopt);
  EXPECT_EQ(write_install_state(app, {"1.0"}).error().message(), "io: unknown path");
}

TEST(InstallStateFile, ReadsVersionOrNothingAndNeverTouchesTheFile) {
  struct Case {
    std::optional<std::string> content;  // nullopt: no file
    std::optional<std::string> version;
  };
  // A missing file, an empty object, a null version, truncated text and a duplicated version
  // member all give no version rather than an error. Extra members such as channel are ignored.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"{}", std::nullopt},
      {R"({"version":null})", std::nullopt},
      {"{\"vers", std::nullopt},
      {R"({"version":"2.0","version":"2.1"})", std::nullopt},
      {R"({"version":"2.0","channel":"live"})", "2.0"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    FakeApp app("", dir.path() / "app");
    // With no content the directory is never created, so the check below can prove that reading
    // did not create it either.
    if (c.content) write_file(dir.path() / "app" / "install.json", *c.content);
    EXPECT_EQ(read_install_state(app), c.version);
    if (c.content) EXPECT_EQ(read_file(dir.path() / "app" / "install.json"), *c.content);
    else EXPECT_FALSE(std::filesystem::exists(dir.path() / "app"));
  }
}

TEST(InstallStateFile, WriteCreatesTheDirectoryAndWritesExactBytes) {
  TempDir dir;
  FakeApp app("", dir.path() / "deep" / "app");
  ASSERT_TRUE(write_install_state(app, {"1.2.0"}));
  // The pretty form is exact: a two-space indent, a space after the colon and no trailing newline.
  EXPECT_EQ(read_file(dir.path() / "deep" / "app" / "install.json"), "{\n  \"version\": \"1.2.0\"\n}");
  EXPECT_EQ(read_install_state(app), "1.2.0");

  // A version holding non-ASCII UTF-8 bytes is written through unchanged, not escaped.
  ASSERT_TRUE(write_install_state(app, {"1.10.0-\xE2\x9C\x93"}));
  EXPECT_EQ(read_file(dir.path() / "deep" / "app" / "install.json"), "{\n  \"version\": \"1.10.0-\xE2\x9C\x93\"\n}");
}

TEST(InstallStateFile, WriteFailureIsAnIoErrorEvenWhenTheDiskIsFull) {
  TempDir dir;
  FakeApp app("", dir.path());
  // /dev/full answers every write with ENOSPC, as a full file system does.
  std::filesystem::create_symlink("/dev/full", dir.path() / "install.json");
  // The symlink makes the state file's path lead to a device that fails every write. The error
  // must therefore carry the system's text after the "io: " prefix.
  auto written = write_install_state(app, {"1.0"});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "io: No space left on device");
}

}  // namespace
}  // namespace quillmere
