/*
 * Tests recording, moving, adopting and uninstalling the game folder. The chosen folder is kept
 * under "install_folder" in config/settings.json, and read_install_folder and install_root fall
 * back to <data>/client when that record is missing or unusable. The GameFolder fixture publishes
 * a three-file release on a local server and installs it before each test, and
 * expect_complete_recorded_install checks that a further install fetches nothing. Moves are driven
 * through patcher_move, through their step lists and through the page's command table. HeldApp
 * pauses a move partway so the lock between install, move and uninstall can be exercised.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "patcher/game_folder.h"
#include "patcher/install.h"
#include "patcher/install_folder.h"
#include "patcher/locations.h"
#include "patcher/status.h"
#include "shell/command_table.h"
#include "support/fake_app.h"
#include "support/fake_window.h"
#include "support/recording_responder.h"
#include "support/release.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using testing::Answer;
using testing::FakeApp;
using testing::FakeWindow;
using testing::read_file;
using testing::RecordingResponder;
using testing::Release;
using testing::TempDir;
using testing::TestServer;
using testing::write_file;

fs::path settings_file(const fs::path& data) { return data / "config" / "settings.json"; }

// A non-refusal error becomes a marker string that carries its message, so a mismatch shows what
// went wrong.
std::string reason_of(const PatcherError& error) {
  const auto* refusal = std::get_if<error::FolderRefusal>(&error.variant());
  return refusal ? refusal->reason : "(not a refusal: " + error.message() + ")";
}

// Missing or empty files, truncated JSON, an array, a non-string value and a relative path all
// mean the default. An absolute path is normalised lexically, so "/games/q/../quill/" becomes
// "/games/quill/" and keeps its trailing slash. Other members are ignored.
TEST(InstallFolderRecord, MissingOrDamagedSettingsMeanTheDefaultFolder) {
  struct Case {
    std::optional<std::string> settings;  // nullopt: no file
    std::string expected;                 // "default", or the folder
  };
  const Case cases[] = {
      {std::nullopt, "default"},
      {"", "default"},
      {"{\"install_folder\": \"/games/q", "default"},
      {"[\"/games/q\"]", "default"},
      {R"({"install_folder": 42})", "default"},
      {R"({"install_folder": "games/relative"})", "default"},
      {R"({"install_folder": "/games/q/../quill/"})", "/games/quill/"},
      {R"({"theme": "dark", "install_folder": "/games/quill"})", "/games/quill"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // An empty base URL is enough, because reading the record makes no request.
    FakeApp app("", dir.path());
    if (c.settings) write_file(settings_file(dir.path()), *c.settings);
    auto folder = read_install_folder(app);
    ASSERT_TRUE(folder) << folder.error().message();
    const bool is_default = c.expected == "default";
    // The default folder is the data directory's "client".
    EXPECT_EQ(folder->path, is_default ? dir.path() / "client" : fs::path(c.expected)) << c.settings.value_or("-");
    EXPECT_EQ(folder->is_default, is_default);
    EXPECT_EQ(*install_root(app), folder->path) << "status, install and launch all use the record";
  }
}

// Recording replaces only "install_folder", keeps other members including nested ones, and leaves
// no settings.json.part behind.
TEST(InstallFolderRecord, RecordingKeepsOtherMembersAndLeavesNoTemporaryFile) {
  TempDir dir;
  FakeApp app("", dir.path());
  write_file(settings_file(dir.path()), R"({"theme": {"name": "dark"}, "install_folder": "/old"})");
  ASSERT_TRUE(record_install_folder(app, "/games/quill"));
  auto settings = nlohmann::json::parse(read_file(settings_file(dir.path())));
  EXPECT_EQ(settings, (nlohmann::json{{"theme", {{"name", "dark"}}}, {"install_folder", "/games/quill"}}));
  EXPECT_EQ(to_json(*read_install_folder(app)), R"({"path":"/games/quill","is_default":false})");
  EXPECT_FALSE(fs::exists(settings_file(dir.path()).string() + ".part"));
}

// A release of a few files, installed for real from a local server, in the default folder.
class GameFolder : public ::testing::Test {
 protected:
  // The release is 300,000 + 5 + 0 = 300,005 bytes, the sizes the space, progress and uninstall
  // tests expect. A fixture whose install fails stops the test here.
  void SetUp() override {
    release_.add({"bin/game", std::string(300'000, 'g')});
    release_.add({"data/maps/maze.pak", "walls"});
    release_.add({"empty.dat", ""});
    release_.publish();
    ASSERT_TRUE(patcher_install(app_));
  }

  fs::path data() const { return dir_.path(); }
  fs::path old_folder() const { return data() / "client"; }
  // Sums the requests for the three files, so a test can tell whether an install fetched anything.
  int file_requests() const {
    return server_.requests_for("/files/0") + server_.requests_for("/files/1") + server_.requests_for("/files/2");
  }
  // The recorded folder holds every file of the release, and an install from it fetches nothing.
  void expect_complete_recorded_install(const std::string& when) {
    // install_root reads the record, so this follows a move to the new folder.
    const fs::path folder = *install_root(app_);
    for (const auto& file : release_.files()) {
      EXPECT_EQ(read_file(folder / file.path), file.content) << when << ": " << (folder / file.path);
    }
    const int before = file_requests();
    ASSERT_TRUE(patcher_install(app_)) << when;
    EXPECT_EQ(file_requests(), before) << when << ": the next install fetched files";
    auto status = patcher_status(app_);
    ASSERT_TRUE(status);
    EXPECT_TRUE(std::holds_alternative<state::Installed>(status->state)) << when << ": " << to_json(*status);
  }

  // Declaration order matters: server_ and dir_ must be constructed before app_ and release_,
  // whose initialisers use them.
  TestServer server_;
  TempDir dir_;
  TempDir elsewhere_;
  FakeApp app_{server_.base_url(), dir_.path()};
  Release release_{server_, "1.0"};
};

// stat is taken before and after, and an equal inode shows the file was renamed, not copied.
// Settings held nothing before, so afterwards they hold only the new folder.
TEST_F(GameFolder, MoveOnOneFileSystemRenamesTheFolderAndTheNextInstallFetchesNothing) {
  struct stat before {};
  ASSERT_EQ(::stat((old_folder() / "bin/game").c_str(), &before), 0);
  const fs::path chosen = elsewhere_.path() / "Games" / "Quillmere";

  auto moved = patcher_move(app_, chosen);
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_EQ(to_json(*moved), R"({"moved":true,"path":")" + chosen.string() + R"(","adopted":false})");
  struct stat after {};
  ASSERT_EQ(::stat((chosen / "bin/game").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "renamed, not copied";
  EXPECT_FALSE(fs::exists(old_folder()));
  EXPECT_EQ(nlohmann::json::parse(read_file(settings_file(data()))),
            (nlohmann::json{{"install_folder", chosen.string()}}));
  expect_complete_recorded_install("after the move");
}

// The copy is what a move to another disk does; here both folders share a file system so that the steps can be
// stopped one by one. Whatever step a stop comes after, the recorded folder holds the whole game.
TEST_F(GameFolder, MoveStoppedAfterAnyStepLeavesOneCompleteRecordedInstall) {
  // copying_move_steps returns a Result, because it can refuse, for instance when space is short;
  // renaming_move_steps returns the list directly.
  struct Way {
    const char* name;
    std::function<std::vector<MoveStep>(FakeApp&, const fs::path&, const fs::path&)> steps;
  };
  const Way ways[] = {
      {"rename",
       [](FakeApp& app, const fs::path& from, const fs::path& to) { return renaming_move_steps(app, from, to); }},
      {"copy", [](FakeApp& app, const fs::path& from,
                  const fs::path& to) { return copying_move_steps(app, from, to).value(); }},
  };
  for (const Way& way : ways) {
    // Each round runs the first stop_after steps and then checks the install. The final round runs
    // every step and then breaks. Every round moves to a new folder, starting from wherever the
    // record points after the round before.
    for (std::size_t stop_after = 0;; ++stop_after) {
      // Each stop starts again from the game installed in its own folder.
      const fs::path from = *install_root(app_);
      const fs::path to = elsewhere_.path() / (std::string(way.name) + std::to_string(stop_after));
      const std::vector<MoveStep> steps = way.steps(app_, from, to);
      ASSERT_GE(steps.size(), 3u);
      const std::string when = std::string(way.name) + ", stopped after " + std::to_string(stop_after) + " of " +
                               std::to_string(steps.size()) + " steps";
      // min keeps the final round, where stop_after equals the step count, from indexing past the
      // list.
      for (std::size_t step = 0; step < std::min(stop_after, steps.size()); ++step) {
        ASSERT_TRUE(steps[step].run()) << when << ": " << steps[step].what;
      }
      const fs::path recorded = *install_root(app_);
      EXPECT_TRUE(recorded == from || recorded == to) << when << ": " << recorded;
      ASSERT_TRUE(fs::is_directory(recorded)) << when << ": the recorded folder " << recorded << " is gone";
      // No leftover ".quillmere-moving" entry may remain in the recorded folder at any stop.
      for (const auto& entry : fs::recursive_directory_iterator(recorded)) {
        EXPECT_FALSE(entry.path().string().ends_with(".quillmere-moving")) << when << ": " << entry.path();
      }
      expect_complete_recorded_install(when);
      // Only after every step must the record name the new folder and the old one be gone.
      if (stop_after >= steps.size()) {
        EXPECT_EQ(recorded, to) << when;
        EXPECT_FALSE(fs::exists(from)) << when << ": the old copy stays";
        break;
      }
    }
  }
}

TEST_F(GameFolder, CopyingMoveReportsProgressAndChecksTheSpaceFirst) {
  const fs::path to = elsewhere_.path() / "copy";
  // 300,004 is one byte short of the release's 300,005, so the copy is refused before anything is
  // created. The refusal reports both counts.
  app_.pretend_free_space(300'004);
  auto refused = copying_move_steps(app_, old_folder(), to);
  ASSERT_FALSE(refused);
  EXPECT_EQ(
      error_to_json(refused.error()),
      R"({"reason":"no_space","message":"The game needs 300005 bytes in )" + to.string() +
          R"( and only 300004 are free. Free some space there or choose another disk.","needed_bytes":300005,"free_bytes":300004})");
  EXPECT_FALSE(fs::exists(to));

  app_.pretend_free_space(300'005);
  auto steps = copying_move_steps(app_, old_folder(), to);
  ASSERT_TRUE(steps);
  for (const MoveStep& step : *steps) ASSERT_TRUE(step.run()) << step.what;
  auto events = app_.events_named(kMoveProgressEvent);
  ASSERT_FALSE(events.empty());
  // With exactly 300,005 bytes free, the copy runs, and its last progress event reports every byte
  // done.
  EXPECT_EQ(events.back().payload, R"({"bytes_done":300005,"bytes_total":300005})");
}

TEST_F(GameFolder, RefusedDestinationsChangeNothing) {
  // "full" holds an unrelated file. "mixed" holds a game-like file beside a foreign one.
  // "link-to-real" points at a non-empty folder, and "link-to-game" points into the install.
  write_file(elsewhere_.path() / "full" / "holiday.jpg", "photo");
  write_file(elsewhere_.path() / "mixed" / "bin" / "game", std::string(300'000, 'g'));
  write_file(elsewhere_.path() / "mixed" / "notes.txt", "mine");
  fs::create_directories(elsewhere_.path() / "real");
  fs::create_directory_symlink(elsewhere_.path() / "real", elsewhere_.path() / "link-to-real");
  write_file(elsewhere_.path() / "real" / "keep", "x");
  fs::create_directory_symlink(old_folder(), elsewhere_.path() / "link-to-game");
  struct Case {
    fs::path destination;
    std::string reason;
  };
  // The install itself, a folder inside it, or one inside it reached through a link counts as the
  // same folder, so links are resolved. Non-empty folders, also through a link, and an existing
  // file are refused as not_empty.
  const Case cases[] = {
      {old_folder(), "same_folder"},
      {old_folder() / "bin" / "sub", "same_folder"},
      {elsewhere_.path() / "link-to-game" / "inside", "same_folder"},
      {elsewhere_.path() / "full", "not_empty"},
      {elsewhere_.path() / "mixed", "not_empty"},
      {elsewhere_.path() / "link-to-real", "not_empty"},
      {elsewhere_.path() / "full" / "holiday.jpg", "not_empty"},
      {"relative/folder", "invalid"},
  };
  for (const Case& c : cases) {
    auto moved = patcher_move(app_, c.destination);
    ASSERT_FALSE(moved) << c.destination;
    EXPECT_EQ(reason_of(moved.error()), c.reason) << c.destination;
    // After every refusal the record still points at the original folder.
    EXPECT_EQ(*install_root(app_), old_folder()) << c.destination;
  }
  auto not_empty = patcher_move(app_, elsewhere_.path() / "full");
  EXPECT_EQ(error_to_json(not_empty.error()),
            R"({"reason":"not_empty","message":"The folder )" + (elsewhere_.path() / "full").string() +
                R"( holds other files. Choose an empty folder, or one that holds the game.","path":")" +
                (elsewhere_.path() / "full").string() + R"("})");
  EXPECT_EQ(read_file(elsewhere_.path() / "full" / "holiday.jpg"), "photo");
  expect_complete_recorded_install("after the refusals");
}

// The other folder's bin/game matches the release, maze.pak differs, and only "empty.dat.part"
// exists in place of empty.dat. The folder is recorded as it is and the old install is left whole.
TEST_F(GameFolder, AFolderHoldingTheGameIsTakenAsItIsAndTheOldOneLeftAlone) {
  const fs::path other = elsewhere_.path() / "second-disk";
  write_file(other / "bin" / "game", std::string(300'000, 'g'));
  write_file(other / "data" / "maps" / "maze.pak", "old walls");
  write_file(other / "empty.dat.part", "");

  auto moved = patcher_move(app_, other);
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_EQ(to_json(*moved), R"({"moved":true,"path":")" + other.string() + R"(","adopted":true})");
  EXPECT_EQ(read_file(other / "data" / "maps" / "maze.pak"), "old walls") << "nothing copied over it";
  for (const auto& file : release_.files()) EXPECT_EQ(read_file(old_folder() / file.path), file.content);

  auto status = patcher_status(app_);
  ASSERT_TRUE(status);
  // Same version but outdated: delta_bytes 5 is maze.pak's size, and the empty file adds nothing
  // to it.
  EXPECT_EQ(to_json(*status), R"({"state":{"kind":"outdated","local":"1.0","remote":"1.0","delta_bytes":5}})");
  const int before = file_requests();
  ASSERT_TRUE(patcher_install(app_));
  // The two fetches are maze.pak and empty.dat, while the matching bin/game is kept.
  EXPECT_EQ(file_requests(), before + 2) << "only what the adopted folder lacks";
  EXPECT_EQ(read_file(other / "data" / "maps" / "maze.pak"), "walls");
}

// With nothing installed, the move creates the folder and records it without adopting anything,
// and uninstall is refused.
TEST(GameFolderWithNothingInstalled, MoveOnlyRecordsTheFolderAndUninstallIsRefused) {
  TempDir dir, elsewhere;
  FakeApp app("", dir.path());
  auto moved = patcher_move(app, elsewhere.path() / "new");
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_FALSE(moved->adopted);
  EXPECT_TRUE(fs::is_directory(elsewhere.path() / "new"));
  EXPECT_EQ(*install_root(app), elsewhere.path() / "new");
  auto uninstalled = patcher_uninstall(app);
  ASSERT_FALSE(uninstalled);
  EXPECT_EQ(reason_of(uninstalled.error()), "not_installed");
}

// Links planted in the install point outside it; uninstall removes only what the release placed there and never
// reaches through a link.
TEST_F(GameFolder, UninstallRemovesOnlyTheGameAndNothingThroughALink) {
  // data is replaced by a link to a folder holding the same relative path maze.pak.
  // bin/game.tmp.part links to outside/precious, empty.dat.part holds 4 bytes, and a chunk index
  // is planted in the data directory.
  const fs::path outside = elsewhere_.path();
  write_file(outside / "maps" / "maze.pak", "someone else's");
  write_file(outside / "precious", "keep me");
  fs::remove_all(old_folder() / "data");
  fs::create_directory_symlink(outside, old_folder() / "data");
  fs::create_symlink(outside / "precious", old_folder() / "bin" / "game.tmp.part");
  write_file(old_folder() / "empty.dat.part", "half");
  write_file(data() / "chunk-indexes" / "0123", "index");

  auto removed = patcher_uninstall(app_);
  ASSERT_TRUE(removed) << removed.error().message();
  // 300,000 for bin/game plus 4 for empty.dat.part; the links' targets are neither removed nor
  // counted.
  EXPECT_EQ(*removed, 300'000u + 4u) << "the game file and the temporary file, not the links' targets";
  EXPECT_EQ(read_file(outside / "maps" / "maze.pak"), "someone else's");
  EXPECT_EQ(read_file(outside / "precious"), "keep me");
  // symlink_status makes a dangling link still count as existing, so bin is gone together with the
  // link inside it.
  EXPECT_FALSE(fs::exists(fs::symlink_status(old_folder() / "bin")));
  EXPECT_FALSE(fs::exists(old_folder() / "empty.dat"));
  EXPECT_TRUE(fs::is_symlink(old_folder() / "data")) << "a link where a folder was is not the game's";
  EXPECT_FALSE(fs::exists(data() / "install.json"));
  EXPECT_FALSE(fs::exists(data() / "chunk-indexes"));
  auto status = patcher_status(app_);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->state.index(), PatcherState(state::NotInstalled{}).index());
}

// A file the release did not place keeps the folder. After removing it and installing again, an
// uninstall frees all 300,005 bytes and removes the folder too.
TEST_F(GameFolder, UninstallRemovesTheFolderWhenOnlyTheGameWasInIt) {
  write_file(old_folder() / "saves" / "slot1", "mine");
  ASSERT_TRUE(patcher_uninstall(app_));
  EXPECT_EQ(read_file(old_folder() / "saves" / "slot1"), "mine") << "not placed by the release";
  fs::remove_all(old_folder() / "saves");
  ASSERT_TRUE(patcher_install(app_));
  auto removed = patcher_uninstall(app_);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, 300'005u);
  EXPECT_FALSE(fs::exists(old_folder()));
  EXPECT_TRUE(fs::exists(data() / "installed-release.json")) << "the guard against older releases stays";
}

// The application whose reading of its configuration directory waits, once armed, until the test lets it go:
// a move then holds the installation's lock for as long as the test needs.
class HeldApp final : public PatcherHost {
 public:
  // Every call is forwarded to the FakeApp except app_config_dir, which blocks.
  explicit HeldApp(FakeApp& app) : app_(app) {}
  std::string_view api_base_url() const override { return app_.api_base_url(); }
  std::string_view manifest_public_key() const override { return app_.manifest_public_key(); }
  Result<fs::path, std::string> app_data_dir() const override { return app_.app_data_dir(); }
  Result<fs::path, std::string> app_config_dir() const override {
    // call_once matters because setting a promise's value twice throws, and a move may read the
    // config directory more than once.
    std::call_once(reached_once_, [this] { reached_.set_value(); });
    // Once released, the shared future stays ready, so every later call returns at once.
    released_.wait();
    return app_.app_config_dir();
  }
  void emit(std::string_view event, const std::string& payload) noexcept override { app_.emit(event, payload); }

  void wait_until_held() { reached_future_.wait(); }
  void release() { release_.set_value(); }

 private:
  FakeApp& app_;
  mutable std::once_flag reached_once_;
  mutable std::promise<void> reached_;
  // reached_ and release_ are declared before their futures, so each future is taken from an
  // already constructed promise.
  std::shared_future<void> reached_future_{reached_.get_future().share()};
  std::promise<void> release_;
  std::shared_future<void> released_{release_.get_future().share()};
};

TEST_F(GameFolder, InstallMoveAndUninstallExcludeEachOther) {
  {
    // An installation running (its lock held) refuses a move and an uninstall.
    auto lock = try_lock_installation(app_);
    // Both the Result and the lock it holds must be set. The lock is released when this block
    // ends.
    ASSERT_TRUE(lock && *lock);
    auto moved = patcher_move(app_, elsewhere_.path() / "new");
    ASSERT_FALSE(moved);
    EXPECT_EQ(reason_of(moved.error()), "busy");
    auto uninstalled = patcher_uninstall(app_);
    ASSERT_FALSE(uninstalled);
    EXPECT_EQ(reason_of(uninstalled.error()), "busy");
  }
  // A move running refuses an installation, an uninstall and a second move.
  HeldApp held(app_);
  // The move runs on its own thread and blocks inside HeldApp while holding the lock, until
  // release().
  auto moving = std::async(std::launch::async, [&] { return patcher_move(held, elsewhere_.path() / "new"); });
  held.wait_until_held();
  auto installed = patcher_install(app_);
  ASSERT_FALSE(installed);
  // Install fails with an io error, not a "busy" refusal.
  EXPECT_EQ(installed.error().message(), "io: another installation is running");
  std::vector<std::future<PatcherResult<MoveOutcome>>> crowd;
  for (int i = 0; i < 4; ++i) {
    // Four moves started at once are all refused while the held move runs.
    crowd.push_back(
        std::async(std::launch::async, [&, i] { return patcher_move(app_, elsewhere_.path() / std::to_string(i)); }));
  }
  for (auto& other : crowd) {
    auto refused = other.get();
    ASSERT_FALSE(refused);
    EXPECT_EQ(reason_of(refused.error()), "busy");
  }
  EXPECT_EQ(reason_of(patcher_uninstall(app_).error()), "busy");
  held.release();
  ASSERT_TRUE(moving.get());
  // Once released, the held move finishes and leaves a complete install in the new folder.
  expect_complete_recorded_install("after the held move");
}

// The page's calls, through the command table as the bridge makes them.
std::shared_ptr<RecordingResponder> call_from(FakeWindow& window, const std::string& name,
                                              std::shared_ptr<AppHandle> app, nlohmann::json arguments = {}) {
  // A null argument becomes an empty object. The responder records the single answer, which wait()
  // returns.
  auto responder = std::make_shared<RecordingResponder>();
  if (arguments.is_null()) arguments = nlohmann::json::object();
  run_page_call(window, {name, std::move(arguments)}, std::move(app), responder);
  return responder;
}

// patcher_location reports the default folder. A missing title, a non-string title, a title over
// 200 characters and a bare string are each refused as invalid, and no chooser opens. The
// destination always comes from the chooser.
TEST(GameFolderCommands, TheChooserAloneNamesTheDestination) {
  TempDir dir, elsewhere;
  auto app = std::make_shared<FakeApp>("", dir.path());
  FakeWindow window;
  EXPECT_EQ(call_from(window, "patcher_location", app)->wait(),
            (Answer{true, R"({"path":")" + (dir.path() / "client").string() + R"(","is_default":true})"}));

  const std::string longest(200, 'x');
  for (const nlohmann::json& arguments :
       {nlohmann::json::object(), nlohmann::json{{"title", 5}}, nlohmann::json{{"title", longest + "x"}},
        nlohmann::json("/home/ann/elsewhere")}) {
    auto answer = call_from(window, "patcher_move", app, arguments)->wait();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->resolved) << arguments;
    EXPECT_EQ(nlohmann::json::parse(answer->json)["reason"], "invalid") << arguments;
  }
  EXPECT_TRUE(window.calls.empty()) << "no chooser for a call refused";

  // Two hundred characters, not bytes: a title in Chinese fits.
  std::string chinese;
  // Each three-byte sequence is one character, so 200 of them are 600 bytes and still fit.
  for (int i = 0; i < 200; ++i) chinese += "\xE9\x80\x89";
  // The chooser returns no folder, so the answer is that nothing moved.
  EXPECT_EQ(call_from(window, "patcher_move", app, {{"title", chinese}})->wait(), (Answer{true, R"({"moved":false})"}));
  ASSERT_EQ(window.calls.size(), 1u);
  EXPECT_EQ(window.calls[0], "choose folder " + chinese + " at " + dir.path().string());

  // The chooser picks this folder, and the "path" argument is ignored.
  window.folder_to_choose = elsewhere.path() / "chosen";
  EXPECT_EQ(
      call_from(window, "patcher_move", app, {{"title", "Pick"}, {"path", "/ignored"}})->wait(),
      (Answer{true, R"({"moved":true,"path":")" + (elsewhere.path() / "chosen").string() + R"(","adopted":false})"}));
  auto uninstall = call_from(window, "patcher_uninstall", app)->wait();
  ASSERT_TRUE(uninstall);
  EXPECT_EQ(nlohmann::json::parse(uninstall->json)["reason"], "not_installed");

  // A window with another label is not permitted these commands. Each call is rejected, and no
  // chooser opens there.
  FakeWindow other("another");
  for (const char* name : {"patcher_location", "patcher_move", "patcher_uninstall"}) {
    EXPECT_FALSE(is_permitted(other.label(), name)) << name;
    EXPECT_FALSE(call_from(other, name, app)->wait()->resolved) << name;
  }
  EXPECT_TRUE(other.calls.empty());
}

}  // namespace
}  // namespace quillmere
