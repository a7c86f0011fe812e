#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "patcher/file_io.h"
#include "patcher/install.h"
#include "patcher/locations.h"
#include "patcher/verify.h"
#include "support/fake_app.h"
#include "support/held_response.h"
#include "support/raw_server.h"
#include "support/release.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;
using testing::HeldResponse;
using testing::RawServer;
using testing::Release;
using testing::TempDir;
using testing::TestServer;
using testing::read_file;
using testing::sha256_hex;
using testing::write_file;

TEST(TemporaryPath, KeepsAUtf8ExtensionOrAddsTmp) {
  struct Case {
    const char* destination;
    const char* temporary;
  };
  for (const Case& c : {Case{"bin/game", "bin/game.tmp.part"}, Case{"data/pak01.pak", "data/pak01.pak.part"},
                        Case{"archive.tar.gz", "archive.tar.gz.part"}, Case{".config", ".config.tmp.part"},
                        Case{"x.", "x..part"}, Case{"d/caf\xC3\xA9.t\xC3\xA9x", "d/caf\xC3\xA9.t\xC3\xA9x.part"},
                        Case{"d/name.\xFF\xFE", "d/name.tmp.part"}}) {
    EXPECT_EQ(temporary_path(c.destination).string(), c.temporary) << c.destination;
  }
}

TEST(DiskFullRule, OnlyNoSpaceBecomesInsufficientDiskSpace) {
  EXPECT_EQ(file_io::with_disk_full_rule(file_io::from_errno(ENOSPC)).message(),
            "insufficient disk space \u2014 free some space and retry");
  EXPECT_EQ(file_io::with_disk_full_rule(file_io::from_errno(EDQUOT)).message(), "io: Disk quota exceeded");
  EXPECT_EQ(file_io::with_disk_full_rule(file_io::from_errno(EACCES)).message(), "io: Permission denied");
}

class Install : public ::testing::Test {
 protected:
  fs::path data() const { return dir_.path(); }
  fs::path client(const std::string& path = "") const { return path.empty() ? data() / "client" : data() / "client" / path; }

  PatcherResult<void> install() { return patcher_install(app_); }
  std::string message_of_failed_install() {
    auto installed = install();
    return installed ? "(installed)" : installed.error().message();
  }
  std::vector<nlohmann::json> progress() const {
    std::vector<nlohmann::json> payloads;
    for (auto& event : app_.events_named("patcher:progress")) payloads.push_back(nlohmann::json::parse(event.payload));
    return payloads;
  }
  void record(const std::string& version) { write_file(data() / "install.json", "{\n  \"version\": \"" + version + "\"\n}"); }

  TestServer server_;
  TempDir dir_;
  FakeApp app_{server_.base_url(), dir_.path()};
  Release release_{server_, "1.0"};
};

TEST_F(Install, FreshInstallPlacesVerifiedFilesRecordsTheVersionAndAnnounces) {
  std::string big(600'000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7919 % 251);
  release_.add({"bin/game", big});
  release_.add({"empty.dat", ""});
  release_.add({"data/maps/maze.pak", "walls"});
  release_.publish();

  ASSERT_TRUE(install());
  EXPECT_EQ(read_file(client("bin/game")), big);
  EXPECT_EQ(read_file(client("empty.dat")), "");
  EXPECT_EQ(read_file(client("data/maps/maze.pak")), "walls");
  EXPECT_EQ(read_file(data() / "install.json"), "{\n  \"version\": \"1.0\"\n}");
  for (const auto& entry : fs::recursive_directory_iterator(client())) {
    EXPECT_FALSE(entry.path().string().ends_with(".part")) << entry.path();
  }
  EXPECT_EQ(server_.requests_for("/files/1"), 1) << "an empty file is still requested";

  // Progress: in file order, per-file counts restart, overall counts grow to the total, nothing for the empty file.
  auto events = progress();
  ASSERT_GE(events.size(), 2u);
  std::uint64_t last_overall = 0;
  for (const auto& event : events) {
    EXPECT_NE(event["file"], "empty.dat");
    EXPECT_EQ(event["overall_total"], big.size() + 5);
    EXPECT_GT(event["overall_downloaded"].get<std::uint64_t>(), last_overall);
    last_overall = event["overall_downloaded"];
  }
  EXPECT_EQ(events.front()["file"], "bin/game");
  EXPECT_EQ(events.front()["total"], big.size());
  EXPECT_EQ(events.back(), (nlohmann::json{{"file", "data/maps/maze.pak"}, {"downloaded", 5}, {"total", 5},
                                           {"overall_downloaded", big.size() + 5}, {"overall_total", big.size() + 5}}));
  auto all = app_.events();
  EXPECT_EQ(all.back().name, "patcher:done");
  EXPECT_EQ(all.back().payload, "\"1.0\"");
}

TEST_F(Install, UpToDateInstallRequestsNothingButStillRecordsAndAnnounces) {
  release_.add({"a.txt", "alpha"});
  release_.publish();
  write_file(client("a.txt"), "alpha");

  ASSERT_TRUE(install());
  EXPECT_EQ(server_.requests_for("/files/0"), 0);
  EXPECT_TRUE(progress().empty());
  EXPECT_EQ(read_file(data() / "install.json"), "{\n  \"version\": \"1.0\"\n}");
  EXPECT_EQ(app_.events_named("patcher:done").size(), 1u);
}

TEST_F(Install, EmptyReleaseStillCreatesTheInstallRoot) {
  release_.publish();
  ASSERT_TRUE(install());
  EXPECT_TRUE(fs::is_directory(client()));
}

TEST_F(Install, TemporaryFileSitsBesideTheDestinationWhileDownloading) {
  bool seen_part_file = false;
  release_.add({"bin/game", "payload"});
  server_.handle("/files/0", [&](const httplib::Request&, httplib::Response& response) {
    seen_part_file = fs::exists(client("bin/game.tmp.part")) && !fs::exists(client("bin/game"));
    response.set_content("payload", "application/octet-stream");
  });
  release_.publish();
  ASSERT_TRUE(install());
  EXPECT_TRUE(seen_part_file);
}

TEST_F(Install, CapitalisedDigestNeverMatchesAndKeepsTheOldFile) {
  std::string digest = sha256_hex("new content");
  std::string capitals = digest;
  for (char& c : capitals) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  release_.add({"game.bin", "new content", capitals});
  release_.publish();
  write_file(client("game.bin"), "old content");
  record("0.9");

  EXPECT_EQ(message_of_failed_install(),
            "checksum mismatch on game.bin (got " + digest + ", expected " + capitals + ")");
  EXPECT_EQ(read_file(client("game.bin")), "old content");
  EXPECT_FALSE(fs::exists(client("game.bin.part")));
  EXPECT_EQ(read_install_state(app_), "0.9");
  EXPECT_TRUE(app_.events_named("patcher:done").empty());
}

TEST_F(Install, SizeDifferingFromTheManifestFailsEvenWhenTheDigestMatches) {
  release_.add({"a", "seven!!"});
  release_.publish();
  auto manifest = nlohmann::json::parse(release_.manifest_json());
  manifest["files"][0]["size"] = 9;
  manifest["totalSize"] = 9;
  server_.serve("/client/manifest", manifest.dump());
  write_file(client("a"), "old");
  record("0.9");

  EXPECT_EQ(message_of_failed_install(), "io: size mismatch on a (got 7 bytes, expected 9)");
  EXPECT_EQ(read_file(client("a")), "old");
  EXPECT_FALSE(fs::exists(client("a.tmp.part")));
  EXPECT_EQ(read_install_state(app_), "0.9");
  EXPECT_TRUE(app_.events_named("patcher:done").empty());
}

std::string http_response(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// A server that sends more than the manifest's size is cut off at that size, whatever it announced, and
// leaves nothing of its body behind.
TEST_F(Install, BodyBeyondTheManifestSizeIsCutOffAndDropped) {
  struct Case {
    const char* name;
    std::string content;  // what the manifest describes
    RawServer server;
  };
  Case cases[] = {
      {"one byte too many", "seven!!", RawServer(http_response("seven!!!"))},
      {"bytes for an empty file", "", RawServer(http_response("x"))},
      {"no end at all", std::string(300'000, 'x'),
       RawServer(RawServer::EndlessBody{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"})},
  };
  record("0.9");
  for (Case& c : cases) {
    Release release(server_, "1.0");
    release.add({"game.pak", c.content, "", c.server.base_url() + "/game.pak"});
    release.publish();
    write_file(client("game.pak"), "old");

    EXPECT_EQ(message_of_failed_install(), "http error: response body for game.pak larger than its manifest size (" +
                                               std::to_string(c.content.size()) + " bytes)")
        << c.name;
    EXPECT_EQ(read_file(client("game.pak")), "old") << c.name;
    EXPECT_FALSE(fs::exists(client("game.pak.part"))) << c.name;
    for (const auto& event : progress()) EXPECT_LE(event["downloaded"], c.content.size()) << c.name;
  }
  EXPECT_EQ(read_install_state(app_), "0.9");
  EXPECT_TRUE(app_.events_named("patcher:done").empty());
}

// The one test that waits out the real stall limit: downloads have no overall time limit, so this is
// what keeps a silent server from holding an installation for ever.
TEST_F(Install, BodyThatStallsFailsAndKeepsTheOldFile) {
  RawServer stalled(RawServer::ThenStall{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf!"});
  release_.add({"game.pak", "0123456789", "", stalled.base_url() + "/game.pak"});
  release_.publish();
  write_file(client("game.pak"), "old");
  record("0.9");

  EXPECT_EQ(message_of_failed_install(), "http error: error decoding response body");
  EXPECT_EQ(read_file(client("game.pak")), "old");
  EXPECT_EQ(read_install_state(app_), "0.9");
}

TEST_F(Install, OverallTotalSaturatesInsteadOfWrapping) {
  release_.add({"a", "alpha"});
  release_.add({"b", "beta"});
  release_.publish();
  // Sizes the server never sends in full: the run fails on the size, and until then the total stays at the top.
  auto manifest = nlohmann::json::parse(release_.manifest_json());
  manifest["files"][0]["size"] = std::numeric_limits<std::uint64_t>::max();
  manifest["files"][1]["size"] = 5;
  server_.serve("/client/manifest", manifest.dump());

  EXPECT_EQ(message_of_failed_install(),
            "io: size mismatch on a (got 5 bytes, expected " + std::to_string(std::numeric_limits<std::uint64_t>::max()) + ")");
  ASSERT_FALSE(progress().empty());
  for (const auto& event : progress()) EXPECT_EQ(event["overall_total"], std::numeric_limits<std::uint64_t>::max());
}

TEST_F(Install, FileUrlIsPercentEncodedBeforeTheRequest) {
  RawServer files(http_response("alpha"));
  release_.add({"a", "alpha", "", files.base_url() + "/files/my map \xC3\xA9t\xC3\xA9 %41{1}.pak?v=\"1 2\"#top part"});
  release_.publish();

  ASSERT_TRUE(install());
  EXPECT_EQ(read_file(client("a")), "alpha");
  EXPECT_TRUE(files.last_request().starts_with("GET /files/my%20map%20%C3%A9t%C3%A9%20%41%7B1%7D.pak?v=%221%202%22 "
                                               "HTTP/1.1\r\n"))
      << files.last_request();
}

TEST_F(Install, FifoAtTheDestinationIsReplaced) {
  release_.add({"pipe", ""});
  release_.add({"a", "alpha"});
  release_.publish();
  fs::create_directories(client());
  ASSERT_EQ(::mkfifo(client("pipe").c_str(), 0600), 0);

  ASSERT_TRUE(install());
  EXPECT_TRUE(fs::is_regular_file(client("pipe")));
  EXPECT_EQ(read_file(client("a")), "alpha");
}

// The files download side by side, so when the third fails the others may be placed, half-way or not begun: each
// is either in place with its verified content or absent, and the next run fetches only what is missing.
TEST_F(Install, NotFoundForTheThirdOfFiveLeavesAResumableState) {
  for (int i = 1; i <= 5; ++i) release_.add({"f" + std::to_string(i), "content " + std::to_string(i)});
  release_.publish();
  server_.remove("/files/2");
  record("0.9");

  EXPECT_EQ(message_of_failed_install(), "http error: HTTP status client error (404 Not Found) for url (" +
                                             server_.url("/files/2") + ")");
  EXPECT_EQ(read_file(client("f3.tmp.part")), "");
  EXPECT_FALSE(fs::exists(client("f3")));
  std::set<int> placed;
  for (int i : {1, 2, 4, 5}) {
    std::string name = "f" + std::to_string(i);
    if (!fs::exists(client(name))) continue;
    EXPECT_EQ(read_file(client(name)), "content " + std::to_string(i));
    placed.insert(i);
  }
  EXPECT_EQ(read_install_state(app_), "0.9");
  EXPECT_TRUE(app_.events_named("patcher:done").empty());

  server_.serve("/files/2", "content 3");
  ASSERT_TRUE(install());
  EXPECT_EQ(server_.requests_for("/files/2"), 2);
  for (int i : {1, 2, 4, 5}) {
    std::string served = "/files/" + std::to_string(i - 1);
    if (placed.contains(i)) EXPECT_EQ(server_.requests_for(served), 1) << served;
    else EXPECT_LE(server_.requests_for(served), 2) << served;
    EXPECT_EQ(read_file(client("f" + std::to_string(i))), "content " + std::to_string(i));
  }
  EXPECT_EQ(read_file(client("f3")), "content 3");
  EXPECT_EQ(read_install_state(app_), "1.0");
}

TEST_F(Install, BodyCutMidwayKeepsTheOldFile) {
  release_.add({"big.pak", std::string(100'000, 'x')});
  server_.handle("/files/0", [](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(100'000, "application/octet-stream",
                                  [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                    std::string half(50'000, 'x');
                                    sink.write(half.data(), half.size());
                                    return false;  // hang up before the promised length
                                  });
  });
  release_.publish();
  write_file(client("big.pak"), "previous");

  EXPECT_EQ(message_of_failed_install(), "http error: error decoding response body");
  EXPECT_EQ(read_file(client("big.pak")), "previous");
  EXPECT_LE(fs::file_size(client("big.pak.part")), 50'000u);
}

TEST_F(Install, UnsafePathsAreRefusedBeforeAnyRequest) {
  for (const char* path : {"../escape.txt", "/tmp/absolute.txt", "a/../../x", "./a", "", "a//b", "dir/"}) {
    TestServer server;
    TempDir dir;
    FakeApp app(server.base_url(), dir.path());
    Release release(server, "1.0");
    release.add({"fine.txt", "fine"});
    release.add({path, "evil"});
    release.publish();

    auto installed = patcher_install(app);
    ASSERT_FALSE(installed) << path;
    std::string message = installed.error().message();
    EXPECT_TRUE(message.starts_with("io: ")) << message;
    EXPECT_NE(message.find("\"" + std::string(path) + "\""), std::string::npos) << message;
    EXPECT_EQ(server.total_requests(), 1) << "only the manifest";
    EXPECT_TRUE(fs::is_empty(dir.path() / "client")) << path;
    std::set<fs::path> created;
    for (const auto& entry : fs::directory_iterator(dir.path())) created.insert(entry.path().filename());
    EXPECT_EQ(created, (std::set<fs::path>{"client", "install.lock"})) << path;
  }
}

// A link planted by another party where a temporary file goes, to /dev/full or to a file of the player's.
TEST_F(Install, PlantedLinkForATemporaryFileIsNeverFollowed) {
  release_.add({"first.bin", "placed"});
  release_.add({"big.bin", std::string(70'000, 'z')});
  release_.add({"small.bin", "small"});
  release_.publish();
  write_file(client("big.bin"), "old");
  TempDir outside;
  const fs::path victim = outside.path() / "victim";
  write_file(victim, "precious");
  const auto victim_time = fs::last_write_time(victim) - std::chrono::hours(1);
  fs::last_write_time(victim, victim_time);
  fs::create_symlink("/dev/full", client("big.bin.part"));
  fs::create_symlink(victim, client("small.bin.tmp.part"));

  ASSERT_TRUE(install());
  EXPECT_EQ(read_file(client("big.bin")), std::string(70'000, 'z'));
  EXPECT_EQ(read_file(client("small.bin")), "small");
  EXPECT_FALSE(fs::is_symlink(client("small.bin")));
  EXPECT_EQ(read_file(victim), "precious");
  EXPECT_EQ(fs::last_write_time(victim), victim_time);
}

TEST_F(Install, LinkedDirectoryOnTheWayIsRefusedAndNothingOutsideChanges) {
  for (const char* linked : {"data", "data/maps"}) {
    TestServer server;
    TempDir dir;
    FakeApp app(server.base_url(), dir.path());
    Release release(server, "1.0");
    release.add({"first.bin", "placed"});
    release.add({"data/maps/maze.pak", "walls"});
    release.publish();
    TempDir outside;
    write_file(outside.path() / "maps" / "keep", "precious");
    const auto outside_time = fs::last_write_time(outside.path()) - std::chrono::hours(1);
    fs::last_write_time(outside.path(), outside_time);
    fs::last_write_time(outside.path() / "maps", outside_time);
    const fs::path link = dir.path() / "client" / linked;
    fs::create_directories(link.parent_path());
    fs::create_symlink(fs::path(linked) == "data" ? outside.path() : outside.path() / "maps", link);

    auto installed = patcher_install(app);
    ASSERT_FALSE(installed) << linked;
    EXPECT_EQ(installed.error().message(),
              "io: refusing to write through the symbolic link \"" + link.string() + "\"");
    // Downloaded beside the refused one, so it may or may not have been placed before the run ended.
    if (fs::exists(dir.path() / "client" / "first.bin")) {
      EXPECT_EQ(read_file(dir.path() / "client" / "first.bin"), "placed");
    }
    std::vector<fs::path> outside_entries;
    for (const auto& entry : fs::recursive_directory_iterator(outside.path())) outside_entries.push_back(entry.path());
    EXPECT_EQ(outside_entries, (std::vector<fs::path>{outside.path() / "maps", outside.path() / "maps" / "keep"}))
        << linked;
    EXPECT_EQ(fs::last_write_time(outside.path()), outside_time) << linked;
    EXPECT_EQ(fs::last_write_time(outside.path() / "maps"), outside_time) << linked;
    EXPECT_EQ(read_install_state(app), std::nullopt);
  }
}

// The directory is swapped for a link while its file downloads: the download stays in the directory it began in.
TEST_F(Install, DirectorySwappedForALinkMidDownloadStillWritesNothingOutside) {
  release_.add({"data/maze.pak", "walls"});
  HeldResponse held("walls");
  server_.handle("/files/0", held.handler());
  release_.publish();
  TempDir outside;

  auto installing = std::async(std::launch::async, [&] { return install(); });
  ASSERT_TRUE(held.wait_for_request(std::chrono::seconds(60)));
  fs::rename(client("data"), client("data.moved"));
  fs::create_symlink(outside.path(), client("data"));
  held.release();

  ASSERT_TRUE(installing.get());
  EXPECT_TRUE(fs::is_empty(outside.path()));
  EXPECT_EQ(read_file(client("data.moved/maze.pak")), "walls");
}

TEST_F(Install, FullDiskWhileRecordingTheVersionIsAnIoError) {
  release_.add({"a", "alpha"});
  release_.publish();
  fs::create_symlink("/dev/full", data() / "install.json");

  EXPECT_EQ(message_of_failed_install(), "io: No space left on device");
  EXPECT_EQ(read_file(client("a")), "alpha");
  EXPECT_TRUE(app_.events_named("patcher:done").empty());
}

TEST_F(Install, UnusableFileUrlIsAnHttpError) {
  release_.add({"a", "alpha", "", "files/a"});
  release_.publish();
  std::string message = message_of_failed_install();
  EXPECT_TRUE(message.starts_with("http error: builder error")) << message;
  EXPECT_EQ(read_file(client("a.tmp.part")), "");
}

TEST_F(Install, ASecondInstallationWhileOneRunsIsRefusedAtOnce) {
  release_.add({"game.pak", "the real content"});
  HeldResponse held("the real content");
  server_.handle("/files/0", held.handler());
  release_.publish();

  auto first = std::async(std::launch::async, [&] { return patcher_install(app_); });
  ASSERT_TRUE(held.wait_for_request(std::chrono::seconds(60)));
  // Another screen of the same process, sharing the data directory but not the events.
  FakeApp second_app(server_.base_url(), data());
  auto second = patcher_install(second_app);
  auto status_meanwhile = patcher_status(second_app);
  held.release();
  auto first_result = first.get();

  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(), "io: another installation is running");
  EXPECT_TRUE(second_app.events().empty());
  EXPECT_TRUE(status_meanwhile) << "status takes no lock";
  ASSERT_TRUE(first_result);
  EXPECT_EQ(read_file(client("game.pak")), "the real content");
  EXPECT_FALSE(fs::exists(client("game.pak.part")));
  EXPECT_EQ(server_.requests_for("/files/0"), 1);
  EXPECT_EQ(app_.events_named("patcher:done").size(), 1u);
  EXPECT_EQ(read_install_state(app_), "1.0");

  EXPECT_TRUE(patcher_install(second_app)) << "the lock is released when the run ends";
}

TEST_F(Install, AFailedInstallationReleasesTheLock) {
  release_.add({"a", "alpha"});
  release_.publish();
  server_.remove("/files/0");
  EXPECT_TRUE(message_of_failed_install().starts_with("http error: "));

  server_.serve("/files/0", "alpha");
  ASSERT_TRUE(install());
  EXPECT_EQ(read_file(client("a")), "alpha");
}

TEST(InstallWithoutBackend, FailsBeforeTouchingTheDisk) {
  TempDir dir;
  FakeApp app("", dir.path() / "app");
  auto installed = patcher_install(app);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message(), "backend not configured (set API_BASE_URL)");
  EXPECT_FALSE(fs::exists(dir.path() / "app"));
}

}  // namespace
}  // namespace quillmere
