/*
 * Tests the patcher's install run end to end against a local HTTP server and a fake app with its
 * own data directory, plus a few path and error helpers. The Install fixture publishes a Release's
 * manifest and files on the TestServer and runs patcher_install. It then reads back the placed
 * files, install.json, the events the app received and the server's request counts. Cases cover
 * temporary .part files and their digest mark, resuming with ranges, path and link refusals, size
 * and checksum checks, the free-space check, the install lock, cancellation, and the release
 * record that refuses going back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "patcher/file_io.h"
#include "patcher/install.h"
#include "patcher/locations.h"
#include "patcher/status.h"
#include "patcher/temporary_path.h"
#include "patcher/verify.h"
#include "support/dripping.h"
#include "support/fake_app.h"
#include "support/held_response.h"
#include "support/raw_server.h"
#include "support/release.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using testing::dripping;
using testing::FakeApp;
using testing::HeldResponse;
using testing::RawServer;
using testing::read_file;
using testing::Release;
using testing::ServerLog;
using testing::sha256_hex;
using testing::TempDir;
using testing::TestServer;
using testing::write_file;

TEST(TemporaryPath, KeepsAUtf8ExtensionOrAddsTmp) {
  struct Case {
    const char* destination;
    const char* temporary;
  };
  // Without an extension, or with only a leading dot as in ".config", ".tmp" goes before ".part".
  // An extension, even a bare "." as in "x.", is kept and ".part" is appended. The last case's
  // extension is not kept and becomes ".tmp".
  for (const Case& c : {Case{"bin/game", "bin/game.tmp.part"}, Case{"data/pak01.pak", "data/pak01.pak.part"},
                        Case{"archive.tar.gz", "archive.tar.gz.part"}, Case{".config", ".config.tmp.part"},
                        Case{"x.", "x..part"}, Case{"d/caf\xC3\xA9.t\xC3\xA9x", "d/caf\xC3\xA9.t\xC3\xA9x.part"},
                        Case{"d/name.\xFF\xFE", "d/name.tmp.part"}}) {
    EXPECT_EQ(temporary_path(c.destination).string(), c.temporary) << c.destination;
  }
}

TEST(DiskFullRule, OnlyNoSpaceBecomesInsufficientDiskSpace) {
  // Only ENOSPC gets the friendly message. A quota error and a permission error keep the plain
  // "io: " form with the system's text.
  EXPECT_EQ(file_io::with_disk_full_rule(file_io::from_errno(ENOSPC)).message(),
            "insufficient disk space \u2014 free some space and retry");
  EXPECT_EQ(file_io::with_disk_full_rule(file_io::from_errno(EDQUOT)).message(), "io: Disk quota exceeded");
  EXPECT_EQ(file_io::with_disk_full_rule(file_io::from_errno(EACCES)).message(), "io: Permission denied");
}

// Runs installs against server_, with the app's data directory in dir_ and the install root in its
// client subdirectory.
class Install : public ::testing::Test {
 protected:
  fs::path data() const { return dir_.path(); }
  fs::path client(const std::string& path = "") const {
    return path.empty() ? data() / "client" : data() / "client" / path;
  }

  PatcherResult<InstallOutcome> install() { return patcher_install(app_); }
  // Folds the result into one string for comparison. A success reads as "(installed)", which no
  // failure message equals.
  std::string message_of_failed_install() {
    auto installed = install();
    return installed ? "(installed)" : installed.error().message();
  }
  // Decodes the JSON payload of every patcher:progress event received so far, in arrival order.
  // The list keeps growing across runs within one test.
  std::vector<nlohmann::json> progress() const {
    std::vector<nlohmann::json> payloads;
    for (auto& event : app_.events_named("patcher:progress")) payloads.push_back(nlohmann::json::parse(event.payload));
    return payloads;
  }
  // Writes install.json as a completed earlier run would, so a test can check that a failed run
  // leaves the recorded version at 0.9.
  void record(const std::string& version) {
    write_file(data() / "install.json", "{\n  \"version\": \"" + version + "\"\n}");
  }

  // Members initialise in declaration order, so server_ and dir_ must come before app_ and
  // release_, which read them.
  TestServer server_;
  TempDir dir_;
  FakeApp app_{server_.base_url(), dir_.path()};
  Release release_{server_, "1.0"};
};

TEST_F(Install, FreshInstallPlacesVerifiedFilesRecordsTheVersionAndAnnounces) {
  std::string big(600'000, '\0');
  // 600000 bytes that vary with the offset, so a misplaced chunk would change the content.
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
  // Files are served at /files/<index> in the order added, so /files/1 is empty.dat.
  EXPECT_EQ(server_.requests_for("/files/1"), 1) << "an empty file is still requested";

  // Progress: the files download side by side, so their events may come in any order; each describes its own
  // file, overall counts grow to the total, nothing for the empty file.
  auto events = progress();
  ASSERT_GE(events.size(), 2u);
  std::uint64_t last_overall = 0;
  std::map<std::string, nlohmann::json> last_of_file;
  for (const auto& event : events) {
    EXPECT_NE(event["file"], "empty.dat");
    // The overall total is 600000 + 5 = 600005; the empty file adds nothing to it.
    EXPECT_EQ(event["overall_total"], big.size() + 5);
    EXPECT_GT(event["overall_downloaded"].get<std::uint64_t>(), last_overall);
    last_overall = event["overall_downloaded"];
    last_of_file[event["file"]] = event;
  }
  EXPECT_EQ(last_overall, big.size() + 5);
  ASSERT_EQ(last_of_file.size(), 2u);
  EXPECT_EQ(last_of_file["bin/game"]["downloaded"], big.size());
  EXPECT_EQ(last_of_file["bin/game"]["total"], big.size());
  EXPECT_EQ(last_of_file["data/maps/maze.pak"]["downloaded"], 5);
  EXPECT_EQ(last_of_file["data/maps/maze.pak"]["total"], 5);
  auto all = app_.events();
  // patcher:done comes last and carries the version as a JSON string.
  EXPECT_EQ(all.back().name, "patcher:done");
  EXPECT_EQ(all.back().payload, "\"1.0\"");
}

TEST_F(Install, UpToDateInstallRequestsNothingButStillRecordsAndAnnounces) {
  release_.add({"a.txt", "alpha"});
  release_.publish();
  // The file on disk already has the manifest's content, so no request for /files/0 may be made.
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
  // Runs while the download is under way. bin/game has no extension, so its temporary file is
  // bin/game.tmp.part, and the destination must not exist yet.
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
  // The third field is the digest listed in the manifest. The computed digest is lower-case hex,
  // so the upper-case listing fails even though the bytes are right.
  release_.add({"game.bin", "new content", capitals});
  release_.publish();
  write_file(client("game.bin"), "old content");
  record("0.9");

  EXPECT_EQ(message_of_failed_install(),
            "checksum mismatch on game.bin (got " + digest + ", expected " + capitals + ")");
  EXPECT_EQ(read_file(client("game.bin")), "old content");
  // game.bin keeps its ".bin" extension, so its temporary file is game.bin.part, and the failed
  // check removes it.
  EXPECT_FALSE(fs::exists(client("game.bin.part")));
  EXPECT_EQ(read_install_state(app_), "0.9");
  EXPECT_TRUE(app_.events_named("patcher:done").empty());
}

TEST_F(Install, SizeDifferingFromTheManifestFailsEvenWhenTheDigestMatches) {
  release_.add({"a", "seven!!"});
  release_.publish();
  auto manifest = nlohmann::json::parse(release_.manifest_json());
  // The served body stays seven bytes while the manifest claims nine, and the listed digest is
  // still the real one.
  manifest["files"][0]["size"] = 9;
  manifest["totalSize"] = 9;
  // Serving a new manifest at the same path replaces the one publish() put there.
  server_.serve("/client/manifest", manifest.dump());
  write_file(client("a"), "old");
  record("0.9");

  EXPECT_EQ(message_of_failed_install(), "io: size mismatch on a (got 7 bytes, expected 9)");
  EXPECT_EQ(read_file(client("a")), "old");
  EXPECT_FALSE(fs::exists(client("a.tmp.part")));
  EXPECT_EQ(read_install_state(app_), "0.9");
  EXPECT_TRUE(app_.events_named("patcher:done").empty());
}

// Builds a whole HTTP/1.1 200 response for a RawServer, with a Content-Length that matches the
// body and a closing connection.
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
  // The first case announces 8 bytes for a 7-byte file and the second 1 byte for an empty one. The
  // third sends no Content-Length and never ends, so only the manifest size can stop it.
  Case cases[] = {
      {"one byte too many", "seven!!", RawServer(http_response("seven!!!"))},
      {"bytes for an empty file", "", RawServer(http_response("x"))},
      {"no end at all", std::string(300'000, 'x'),
       RawServer(RawServer::EndlessBody{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"})},
  };
  record("0.9");
  for (Case& c : cases) {
    // Each case's Release republishes the manifest on server_, pointing game.pak at that case's
    // raw server.
    Release release(server_, "1.0");
    release.add({"game.pak", c.content, "", c.server.base_url() + "/game.pak"});
    release.publish();
    write_file(client("game.pak"), "old");

    // The message names the manifest size, not what the server announced: 7, 0 and 300000 bytes.
    EXPECT_EQ(message_of_failed_install(), "http error: response body for game.pak larger than its manifest size (" +
                                               std::to_string(c.content.size()) + " bytes)")
        << c.name;
    EXPECT_EQ(read_file(client("game.pak")), "old") << c.name;
    EXPECT_FALSE(fs::exists(client("game.pak.part"))) << c.name;
    // No progress event reports more than the manifest size.
    for (const auto& event : progress()) EXPECT_LE(event["downloaded"], c.content.size()) << c.name;
  }
  EXPECT_EQ(read_install_state(app_), "0.9");
  EXPECT_TRUE(app_.events_named("patcher:done").empty());
}

// The one test that waits out the real stall limit: downloads have no overall time limit, so this is
// what keeps a silent server from holding an installation for ever.
TEST_F(Install, BodyThatStallsFailsAndKeepsTheOldFile) {
  // Content-Length promises 10 bytes, five arrive, and then the connection goes silent without
  // closing.
  RawServer stalled(RawServer::ThenStall{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf!"});
  release_.add({"game.pak", "0123456789", "", stalled.base_url() + "/game.pak"});
  release_.publish();
  write_file(client("game.pak"), "old");
  record("0.9");

  // The stall surfaces as the same body-decoding error that a cut connection gives.
  EXPECT_EQ(message_of_failed_install(), "http error: error decoding response body");
  EXPECT_EQ(read_file(client("game.pak")), "old");
  EXPECT_EQ(read_install_state(app_), "0.9");
}

TEST_F(Install, OverallTotalSaturatesInsteadOfWrapping) {
  release_.add({"a", "alpha"});
  release_.add({"b", "bravo"});
  release_.publish();
  // A size the server never sends in full: the run fails on it, and until then the total stays at the top. The
  // other file is whole, so that the run fails on this one whichever of the two finishes first.
  auto manifest = nlohmann::json::parse(release_.manifest_json());
  // File a now claims the largest 64-bit size, so adding b's five bytes would wrap the sum. The
  // reported overall total must stay at the maximum instead.
  manifest["files"][0]["size"] = std::numeric_limits<std::uint64_t>::max();
  server_.serve("/client/manifest", manifest.dump());
  // A file system as large as the claim, so that the space check lets the run reach the download.
  app_.pretend_free_space(std::numeric_limits<std::uint64_t>::max());

  // b is complete, while a delivers its five real bytes and fails on size.
  EXPECT_EQ(message_of_failed_install(), "io: size mismatch on a (got 5 bytes, expected " +
                                             std::to_string(std::numeric_limits<std::uint64_t>::max()) + ")");
  ASSERT_FALSE(progress().empty());
  for (const auto& event : progress()) EXPECT_EQ(event["overall_total"], std::numeric_limits<std::uint64_t>::max());
}

TEST_F(Install, FileUrlIsPercentEncodedBeforeTheRequest) {
  RawServer files(http_response("alpha"));
  // The URL holds spaces, non-ASCII bytes, an already-encoded %41, braces, quotes and a space in
  // the query, and a fragment.
  release_.add({"a", "alpha", "", files.base_url() + "/files/my map \xC3\xA9t\xC3\xA9 %41{1}.pak?v=\"1 2\"#top part"});
  release_.publish();

  ASSERT_TRUE(install());
  EXPECT_EQ(read_file(client("a")), "alpha");
  // Spaces become %20, each non-ASCII byte and brace is percent-encoded, and the existing %41 is
  // left alone. Each quote becomes %22, and nothing from # on is sent.
  EXPECT_TRUE(
      files.last_request().starts_with("GET /files/my%20map%20%C3%A9t%C3%A9%20%41%7B1%7D.pak?v=%221%202%22 "
                                       "HTTP/1.1\r\n"))
      << files.last_request();
}

TEST_F(Install, FifoAtTheDestinationIsReplaced) {
  release_.add({"pipe", ""});
  release_.add({"a", "alpha"});
  release_.publish();
  fs::create_directories(client());
  // Opening a FIFO for writing blocks until a reader appears, so the run can finish only if it
  // replaces the node instead of writing into it.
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
  // f3 is the third file added, so it is served at /files/2, and removing that path makes the
  // server answer 404.
  server_.remove("/files/2");
  record("0.9");

  EXPECT_EQ(message_of_failed_install(),
            "http error: HTTP status client error (404 Not Found) for url (" + server_.url("/files/2") + ")");
  // The temporary file for f3 was created before the 404, and it stays, empty.
  EXPECT_EQ(read_file(client("f3.tmp.part")), "");
  EXPECT_FALSE(fs::exists(client("f3")));
  std::set<int> placed;
  for (int i : {1, 2, 4, 5}) {
    std::string name = "f" + std::to_string(i);
    // A file not yet placed when the run failed is allowed, but a placed one must hold its full
    // content.
    if (!fs::exists(client(name))) continue;
    EXPECT_EQ(read_file(client(name)), "content " + std::to_string(i));
    placed.insert(i);
  }
  EXPECT_EQ(read_install_state(app_), "0.9");
  EXPECT_TRUE(app_.events_named("patcher:done").empty());

  // The second run must fetch f3 and any file the first run did not place, but never a placed one
  // again.
  server_.serve("/files/2", "content 3");
  ASSERT_TRUE(install());
  // One 404 from the first run plus one success.
  EXPECT_EQ(server_.requests_for("/files/2"), 2);
  for (int i : {1, 2, 4, 5}) {
    std::string served = "/files/" + std::to_string(i - 1);
    if (placed.contains(i)) {
      EXPECT_EQ(server_.requests_for(served), 1) << served;
    } else {
      // An unplaced file may have been asked for in both runs.
      EXPECT_LE(server_.requests_for(served), 2) << served;
    }
    EXPECT_EQ(read_file(client("f" + std::to_string(i))), "content " + std::to_string(i));
  }
  EXPECT_EQ(read_file(client("f3")), "content 3");
  EXPECT_EQ(read_install_state(app_), "1.0");
}

TEST_F(Install, BodyCutMidwayKeepsTheOldFile) {
  release_.add({"big.pak", std::string(100'000, 'x')});
  server_.handle("/files/0", [](const httplib::Request&, httplib::Response& response) {
    // Announces 100000 bytes, writes 50000, then returns false, which ends the response short.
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
  // The .part keeps no more than what arrived, ready for a later resume.
  EXPECT_LE(fs::file_size(client("big.pak.part")), 50'000u);
}

TEST_F(Install, UnsafePathsAreRefusedBeforeAnyRequest) {
  // Each path is refused: a parent step, an absolute path, a parent step after a name, a leading
  // "." step, an empty path, an empty segment and a trailing slash.
  for (const char* path : {"../escape.txt", "/tmp/absolute.txt", "a/../../x", "./a", "", "a//b", "dir/"}) {
    // A fresh server, directory and app per path, so request counts and created entries belong to
    // this path alone.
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
    // The check covers the whole manifest before any download, so even fine.txt is not fetched.
    EXPECT_EQ(server.total_requests(), 1) << "only the manifest";
    EXPECT_TRUE(fs::is_empty(dir.path() / "client")) << path;
    std::set<fs::path> created;
    for (const auto& entry : fs::directory_iterator(dir.path())) created.insert(entry.path().filename());
    // The lock file is the only entry the run leaves beside client.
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
  // Setting the victim's write time an hour back makes any write to it show as a changed time.
  const auto victim_time = fs::last_write_time(victim) - std::chrono::hours(1);
  fs::last_write_time(victim, victim_time);
  // big.bin already exists with old content. Its temporary name, big.bin.part, is here a link to a
  // device where every write fails for lack of space.
  fs::create_symlink("/dev/full", client("big.bin.part"));
  fs::create_symlink(victim, client("small.bin.tmp.part"));

  // The run succeeds, so it wrote its own temporary file rather than into /dev/full.
  ASSERT_TRUE(install());
  EXPECT_EQ(read_file(client("big.bin")), std::string(70'000, 'z'));
  EXPECT_EQ(read_file(client("small.bin")), "small");
  EXPECT_FALSE(fs::is_symlink(client("small.bin")));
  EXPECT_EQ(read_file(victim), "precious");
  EXPECT_EQ(fs::last_write_time(victim), victim_time);
}

TEST_F(Install, LinkedDirectoryOnTheWayIsRefusedAndNothingOutsideChanges) {
  // First the top directory, then the nested one, is a symbolic link to a directory outside the
  // install root.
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
    // Both outside directories are dated an hour back, so a created or removed entry would change
    // their write times.
    const auto outside_time = fs::last_write_time(outside.path()) - std::chrono::hours(1);
    fs::last_write_time(outside.path(), outside_time);
    fs::last_write_time(outside.path() / "maps", outside_time);
    const fs::path link = dir.path() / "client" / linked;
    fs::create_directories(link.parent_path());
    // data points at outside itself and data/maps at outside/maps. In both cases maze.pak would
    // land in outside/maps.
    fs::create_symlink(fs::path(linked) == "data" ? outside.path() : outside.path() / "maps", link);

    auto installed = patcher_install(app);
    ASSERT_FALSE(installed) << linked;
    EXPECT_EQ(installed.error().message(), "io: refusing to write through the symbolic link \"" + link.string() + "\"");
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
    // No record existed before, and the failed run makes none.
    EXPECT_EQ(read_install_state(app), std::nullopt);
  }
}

// The directory is swapped for a link while its file downloads: the download stays in the directory it began in.
TEST_F(Install, DirectorySwappedForALinkMidDownloadStillWritesNothingOutside) {
  release_.add({"data/maze.pak", "walls"});
  // HeldResponse lets the test act while the request is open and before the body is sent.
  HeldResponse held("walls");
  server_.handle("/files/0", held.handler());
  release_.publish();
  TempDir outside;

  auto installing = std::async(std::launch::async, [&] { return install(); });
  ASSERT_TRUE(held.wait_for_request(std::chrono::seconds(60)));
  // Moves the real directory aside after the download began and puts a link to outside under its
  // old name.
  fs::rename(client("data"), client("data.moved"));
  fs::create_symlink(outside.path(), client("data"));
  held.release();

  ASSERT_TRUE(installing.get());
  EXPECT_TRUE(fs::is_empty(outside.path()));
  // The file lands in the directory the download began in, now named data.moved.
  EXPECT_EQ(read_file(client("data.moved/maze.pak")), "walls");
}

TEST_F(Install, FullDiskWhileRecordingTheVersionIsAnIoError) {
  release_.add({"a", "alpha"});
  release_.publish();
  // install.json is a link to /dev/full, so writing the version record fails with ENOSPC after the
  // files are placed.
  fs::create_symlink("/dev/full", data() / "install.json");

  // This write keeps the plain io message, not the insufficient-disk-space one of the disk-full
  // rule.
  EXPECT_EQ(message_of_failed_install(), "io: No space left on device");
  EXPECT_EQ(read_file(client("a")), "alpha");
  EXPECT_TRUE(app_.events_named("patcher:done").empty());
}

TEST_F(Install, UnusableFileUrlIsAnHttpError) {
  // A relative URL cannot be built into a request, and by then the temporary file is already
  // created, empty.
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

  // The first run holds the install lock while its response is held.
  auto first = std::async(std::launch::async, [&] { return patcher_install(app_); });
  ASSERT_TRUE(held.wait_for_request(std::chrono::seconds(60)));
  // Another screen of the same process, sharing the data directory but not the events.
  FakeApp second_app(server_.base_url(), data());
  // The second run is refused at once rather than waiting for the first.
  auto second = patcher_install(second_app);
  auto status_meanwhile = patcher_status(second_app);
  held.release();
  auto first_result = first.get();

  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(), "io: another installation is running");
  EXPECT_TRUE(second_app.events().empty());
  // Status reads state without the lock, so it still works during the run.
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
  // The 404 fails the run, and the next run succeeding shows that the lock was not left held.
  EXPECT_TRUE(message_of_failed_install().starts_with("http error: "));

  server_.serve("/files/0", "alpha");
  ASSERT_TRUE(install());
  EXPECT_EQ(read_file(client("a")), "alpha");
}

// Content that differs at every offset, so that a byte in the wrong place never passes for the right one.
std::string patterned(std::size_t size, unsigned seed) {
  std::string content(size, '\0');
  // Each seed shifts the pattern, so the files of one test differ in content.
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 7919 + seed * 104729) % 251);
  return content;
}

// Extended attribute on a temporary file that holds the hex SHA-256 of the file it is becoming.
// The tests read it and plant it directly.
constexpr const char* kTargetDigestAttribute = "user.quillmere.target-sha256";

std::optional<std::string> target_digest_of(const fs::path& path) {
  char value[256];
  // A missing attribute, or one longer than the buffer, makes getxattr fail and yields nullopt. A
  // 64-character hex digest fits.
  ssize_t length = ::getxattr(path.c_str(), kTargetDigestAttribute, value, sizeof value);
  if (length < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(length));
}

// Many files download at once; one of them arrives corrupted while the others are half-way. The run fails with
// that file's message and places nothing unverified; the others' temporary files hold a true prefix, and the next
// run asks only for what is missing.
TEST_F(Install, OneBadFileAmongManyInFlightEndsTheRunAndTheRestResume) {
  // Twelve files of just over 2 MiB each. Index 5, data/f5.pak, is the one corrupted.
  constexpr int kFiles = 12;
  constexpr int kBad = 5;
  auto log = std::make_shared<ServerLog>();
  std::vector<std::string> contents;
  for (int i = 0; i < kFiles; ++i) {
    // Sizes differ by one byte per file: 2097152 + i.
    contents.push_back(patterned(2 * 1024 * 1024 + static_cast<std::size_t>(i), i));
    release_.add({"data/f" + std::to_string(i) + ".pak", contents.back()});
  }
  release_.publish();
  // Every file drips through a shared log that counts bytes sent and ranges asked per path.
  for (int i = 0; i < kFiles; ++i) server_.handle("/files/" + std::to_string(i), dripping(contents[i], log));
  std::string corrupted = contents[kBad];
  // Flips the lowest bit of the middle byte, so the size still matches and only the digest fails.
  corrupted[corrupted.size() / 2] ^= 1;
  // Sent at once when the other files of the first eight have come some way, so that they are half-way.
  auto send_corrupted = dripping(corrupted, log, std::chrono::milliseconds(0), corrupted.size());
  server_.handle("/files/" + std::to_string(kBad), [&](const httplib::Request& request, httplib::Response& response) {
    // True once seven paths have each sent at least 600 KiB, that is 614400 bytes.
    auto others_under_way = [&] {
      std::lock_guard lock(log->mutex);
      int under_way = 0;
      for (const auto& [path, sent] : log->bytes_sent) under_way += sent >= 600 * 1024;
      return under_way >= 7;
    };
    // Waits at most 2000 × 5 ms = 10 s, then sends anyway.
    for (int wait = 0; wait < 2000 && !others_under_way(); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    send_corrupted(request, response);
  });
  record("0.9");

  EXPECT_EQ(message_of_failed_install(), "checksum mismatch on data/f5.pak (got " + sha256_hex(corrupted) +
                                             ", expected " + sha256_hex(contents[kBad]) + ")");
  // More than one request was in flight at some moment.
  EXPECT_GT(log->most_in_flight_so_far(), 1);
  EXPECT_FALSE(fs::exists(client("data/f5.pak")));
  EXPECT_FALSE(fs::exists(client("data/f5.pak.part")));
  std::map<std::string, std::size_t> kept;  // what each unfinished file keeps on disk
  for (int i = 0; i < kFiles; ++i) {
    if (i == kBad) continue;
    std::string name = "data/f" + std::to_string(i) + ".pak";
    if (fs::exists(client(name))) {
      EXPECT_EQ(read_file(client(name)), contents[i]) << name;
      // A placed file carries no digest mark; the mark belongs only on temporary files.
      EXPECT_FALSE(target_digest_of(client(name))) << name;
    } else if (fs::exists(client(name + ".part"))) {
      std::string part = read_file(client(name + ".part"));
      EXPECT_EQ(part, contents[i].substr(0, part.size())) << name;
      // A kept temporary file is a true prefix and is still marked with the final digest, which
      // lets the next run resume it.
      EXPECT_EQ(target_digest_of(client(name + ".part")), sha256_hex(contents[i])) << name;
      kept["/files/" + std::to_string(i)] = part.size();
    }
  }
  EXPECT_EQ(read_install_state(app_), "0.9");
  EXPECT_TRUE(app_.events_named("patcher:done").empty());
  std::size_t resumable = 0;
  // Counts temporary files holding at least one byte; an empty one would just start over.
  for (const auto& [path, size] : kept) resumable += size > 0;
  EXPECT_GT(resumable, 0u) << "the other files were stopped half-way";

  // A log of its own for the second run: the first run's dropped connections may still be sending.
  auto second = std::make_shared<ServerLog>();
  for (int i = 0; i < kFiles; ++i) server_.handle("/files/" + std::to_string(i), dripping(contents[i], second));
  ASSERT_TRUE(install());
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(read_file(client("data/f" + std::to_string(i) + ".pak")), contents[i]) << i;
  }
  EXPECT_EQ(read_install_state(app_), "1.0");
  std::lock_guard lock(second->mutex);
  for (const auto& [path, size] : kept) {
    if (size == 0) continue;
    // Strips the seven characters of "/files/" to get the index, and with it the whole size.
    const std::size_t whole = contents[std::stoi(path.substr(7))].size();
    // For f3, 2097155 bytes with 700000 kept, the single request must be bytes=700000-2097154 and
    // must receive 1397155 bytes.
    EXPECT_EQ(second->ranges[path],
              std::vector<std::string>{"bytes=" + std::to_string(size) + "-" + std::to_string(whole - 1)})
        << path;
    EXPECT_EQ(second->bytes_sent[path], whole - size) << path;
  }
}

TEST_F(Install, ProgressStaysTrueWithSeveralFilesInFlight) {
  auto log = std::make_shared<ServerLog>();
  std::map<std::string, std::size_t> sizes;
  for (int i = 0; i < 6; ++i) {
    // Six files of 700000 to 705000 bytes.
    std::string content = patterned(700'000 + static_cast<std::size_t>(i) * 1000, i);
    std::string served = release_.add({"f" + std::to_string(i), content});
    // Sent in 32 KiB pieces 5 ms apart, so the transfers overlap.
    server_.handle(served, dripping(content, log, std::chrono::milliseconds(5), 32 * 1024));
    sizes["f" + std::to_string(i)] = content.size();
  }
  release_.publish();

  ASSERT_TRUE(install());
  EXPECT_GT(log->most_in_flight_so_far(), 1);
  auto events = progress();
  std::uint64_t overall = 0;
  std::uint64_t total = 0;
  for (const auto& [file, size] : sizes) total += size;
  std::map<std::string, std::uint64_t> per_file;
  int switches = 0;
  std::string last_file;
  for (const auto& event : events) {
    std::string file = event["file"];
    ASSERT_TRUE(sizes.contains(file)) << file;
    EXPECT_EQ(event["total"], sizes[file]);
    EXPECT_EQ(event["overall_total"], total);
    // Across all files the overall count rises strictly, and each file's own count rises strictly
    // without passing its size.
    EXPECT_GT(event["overall_downloaded"].get<std::uint64_t>(), overall);
    EXPECT_GT(event["downloaded"].get<std::uint64_t>(), per_file[file]) << file;
    EXPECT_LE(event["downloaded"].get<std::uint64_t>(), sizes[file]) << file;
    overall = event["overall_downloaded"];
    per_file[file] = event["downloaded"];
    // Counts each event whose file differs from the one before. More switches than files means the
    // files' events interleave rather than run one after another.
    switches += !last_file.empty() && file != last_file;
    last_file = file;
  }
  EXPECT_EQ(overall, total);
  for (const auto& [file, size] : sizes) EXPECT_EQ(per_file[file], size) << file;
  EXPECT_GT(switches, static_cast<int>(sizes.size())) << "the files' events interleave";
}

TEST_F(Install, DownloadLimitHoldsForManyFilesInFlightAndTheSpeedShowsIt) {
  // A 1 MiB/s limit over 48 files of 48 KiB, 2359296 bytes in all, so the run should take about
  // 2.25 s.
  constexpr std::uint64_t kLimit = 1 << 20;
  constexpr std::size_t kFileBytes = 48 * 1024;
  constexpr int kFiles = 48;
  for (int i = 0; i < kFiles; ++i) release_.add({"pak/" + std::to_string(i), patterned(kFileBytes, i)});
  release_.publish();
  app_.set_download_limit(kLimit);

  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(install());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Average rate over the whole run, setup included.
  const double average = static_cast<double>(kFileBytes * kFiles) / seconds;
  // Above the limit only by the first short burst; below it only by what a busy machine adds.
  EXPECT_LE(average, 1.1 * kLimit);
  EXPECT_GE(average, 0.7 * kLimit);

  // The speed is unknown at first, then follows the run's real pace; the time left shrinks with what is left.
  auto events = progress();
  ASSERT_GT(events.size(), 8u);
  EXPECT_EQ(events.front()["bytes_per_second"], 0);
  EXPECT_TRUE(events.front()["seconds_left"].is_null());
  // An event three quarters through, e.g. index 30 of 40, by which point the speed estimate
  // follows the run.
  const auto& late = events[events.size() * 3 / 4];
  const double shown = late["bytes_per_second"].get<double>();
  EXPECT_NEAR(shown, average, 0.25 * average);
  const double left =
      static_cast<double>(late["overall_total"].get<std::uint64_t>() - late["overall_downloaded"].get<std::uint64_t>());
  // Time left is rounded up: 300000 bytes left at 1000000 bytes/s shows 1 second, not 0.
  EXPECT_EQ(late["seconds_left"].get<std::uint64_t>(), static_cast<std::uint64_t>(std::ceil(left / shown)));
}

TEST_F(Install, CutConnectionResumesFromTheBytesOnDisk) {
  // 3000000 bytes, of which the first handler sends 1800000 before hanging up.
  const std::string content = patterned(3'000'000, 1);
  std::string served = release_.add({"game.pak", content});
  server_.handle(served, [&](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(content.size(), "application/octet-stream",
                                  [&](std::size_t, std::size_t, httplib::DataSink& sink) {
                                    sink.write(content.data(), 1'800'000);
                                    return false;  // the connection breaks at 60 %
                                  });
  });
  release_.publish();
  write_file(client("game.pak"), "old");

  EXPECT_EQ(message_of_failed_install(), "http error: error decoding response body");
  EXPECT_EQ(read_file(client("game.pak")), "old");
  std::string kept = read_file(client("game.pak.part"));
  // More than 1000000 bytes must have reached the disk before the cut, and they must be the file's
  // first bytes.
  ASSERT_GT(kept.size(), 1'000'000u);
  ASSERT_EQ(kept, content.substr(0, kept.size()));

  auto log = std::make_shared<ServerLog>();
  // The resume handler sends with no delay and records the Range header.
  server_.handle(served, dripping(content, log, std::chrono::milliseconds(0)));
  // Events from the first run stay in the list, so only the later ones belong to the resumed run.
  const std::size_t first_run_events = progress().size();
  ASSERT_TRUE(install());
  EXPECT_EQ(read_file(client("game.pak")), content);
  // The digest mark is gone once the file is placed.
  EXPECT_FALSE(target_digest_of(client("game.pak")));
  // With 1800000 kept, the one request is bytes=1800000-2999999.
  EXPECT_EQ(log->ranges[served], (std::vector<std::string>{"bytes=" + std::to_string(kept.size()) + "-2999999"}));
  EXPECT_EQ(log->bytes_sent[served], content.size() - kept.size());
  // The bytes on disk count as received, so the bar starts where the last run stopped and ends at the total.
  auto events = progress();
  events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(first_run_events));
  ASSERT_FALSE(events.empty());
  // The first event of the second run already counts the kept bytes plus what newly arrived.
  EXPECT_GT(events.front()["downloaded"].get<std::uint64_t>(), kept.size());
  EXPECT_EQ(events.back()["overall_downloaded"], content.size());
}

// A temporary file is continued only when it carries this file's digest and holds part of it, and only when the
// server serves exactly the rest; anything else starts again from the first byte, and a bad resume never repeats.
TEST_F(Install, ResumesOnlyWhatBelongsToThisFileAndFromAServerThatHonoursTheRange) {
  const std::string content = patterned(400'000, 2);
  const std::string digest = sha256_hex(content);
  enum class Server { HonoursRanges, IgnoresRanges, RefusesRanges };
  struct Case {
    const char* name;
    std::string on_disk;
    std::optional<std::string> mark;
    Server server;
    std::vector<std::string> ranges_asked;
    bool installs;
  };
  // The rest of a 400000-byte file after a 150000-byte prefix.
  const std::string asked_rest = "bytes=150000-399999";
  // Each case gives what the .part holds, its mark if any, how the server treats ranges, the Range
  // headers the test server sees in order (empty meaning none), and whether the run succeeds. A
  // wrong mark, no mark, or a full-length or longer file starts again with a plain request. A 416
  // is followed by one plain request.
  const Case cases[] = {
      {"a prefix of this file", content.substr(0, 150'000), digest, Server::HonoursRanges, {asked_rest}, true},
      {"another release's file", patterned(150'000, 9), sha256_hex("older"), Server::HonoursRanges, {""}, true},
      {"no mark at all", content.substr(0, 150'000), std::nullopt, Server::HonoursRanges, {""}, true},
      {"the whole file already", content, digest, Server::HonoursRanges, {""}, true},
      {"longer than the file", content + "x", digest, Server::HonoursRanges, {""}, true},
      {"a server that ignores ranges", content.substr(0, 150'000), digest, Server::IgnoresRanges, {}, true},
      {"a server that refuses the range",
       content.substr(0, 150'000),
       digest,
       Server::RefusesRanges,
       {asked_rest, ""},
       true},
      {"marked but corrupted", patterned(150'000, 9), digest, Server::HonoursRanges, {asked_rest}, false},
  };
  for (const Case& c : cases) {
    TestServer server;
    TempDir dir;
    FakeApp app(server.base_url(), dir.path());
    Release release(server, "1.0");
    std::string served = release.add({"game.pak", content});
    release.publish();
    std::vector<std::string> ranges;
    server.handle(served, [&](const httplib::Request& request, httplib::Response& response) {
      ranges.push_back(request.get_header_value("Range"));
      // Answers 416 to any request with a Range; a request without one gets the whole file.
      if (c.server == Server::RefusesRanges && request.has_header("Range")) {
        response.status = 416;
        return;
      }
      response.set_content(content, "application/octet-stream");
    });
    // The library always answers ranges, so a server that ignores them is one that knows only one answer.
    RawServer whole_only(http_response(content));
    // Points game.pak at the raw server, which answers any request with the whole file. The test
    // server then sees no file requests, so its list stays empty.
    if (c.server == Server::IgnoresRanges) {
      Release elsewhere(server, "1.0");
      elsewhere.add({"game.pak", content, "", whole_only.base_url() + "/game.pak"});
      elsewhere.publish();
    }
    const fs::path part = dir.path() / "client" / "game.pak.part";
    write_file(part, c.on_disk);
    if (c.mark) {
      ASSERT_EQ(::setxattr(part.c_str(), kTargetDigestAttribute, c.mark->data(), c.mark->size(), 0), 0);
    }

    auto installed = patcher_install(app);
    if (c.server == Server::IgnoresRanges) {
      // The raw server was asked for the rest. The run still ends with the exact content, so the
      // whole-file answer was not appended to the prefix.
      EXPECT_NE(whole_only.last_request().find("\r\nRange: " + asked_rest), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(ranges, c.ranges_asked) << c.name;
    }
    if (c.installs) {
      ASSERT_TRUE(installed) << c.name << ": " << installed.error().message();
      EXPECT_EQ(read_file(dir.path() / "client" / "game.pak"), content) << c.name;
      EXPECT_FALSE(fs::exists(part)) << c.name;
      continue;
    }
    // The corrupted bytes fail once, are dropped, and the next run starts from the first byte.
    ASSERT_FALSE(installed) << c.name;
    EXPECT_TRUE(installed.error().message().starts_with("checksum mismatch on game.pak")) << c.name;
    EXPECT_FALSE(fs::exists(part)) << c.name;
    // The corrupted prefix was dropped, so the retry must send one plain request with no Range.
    ranges.clear();
    ASSERT_TRUE(patcher_install(app)) << c.name;
    EXPECT_EQ(ranges, std::vector<std::string>{""}) << c.name;
    EXPECT_EQ(read_file(dir.path() / "client" / "game.pak"), content) << c.name;
  }
}

// A temporary file that is also a file outside the root, marked as this file's and holding part of it, is never
// written through: the install starts a file of its own beside the destination.
TEST_F(Install, TemporaryFileLinkedToAFileOutsideIsNeverWrittenThrough) {
  const std::string content = patterned(200'000, 3);
  enum class Link { Hard, Symbolic };
  struct Case {
    const char* name;
    Link link;
    std::string outside_content;
  };
  // In each case game.pak.part is a name for an outside file marked with this file's digest.
  const Case cases[] = {
      {"a hard link to a prefix", Link::Hard, content.substr(0, 80'000)},
      {"a symbolic link to a prefix", Link::Symbolic, content.substr(0, 80'000)},
      {"a hard link longer than the file", Link::Hard, content + "tail"},
  };
  for (const Case& c : cases) {
    TestServer server;
    TempDir dir;
    TempDir outside;
    FakeApp app(server.base_url(), dir.path());
    Release release(server, "1.0");
    release.add({"game.pak", content});
    release.publish();
    const fs::path victim = outside.path() / "victim";
    write_file(victim, c.outside_content);
    const std::string digest = sha256_hex(content);
    // Marks the victim with this file's digest so that it looks resumable.
    ASSERT_EQ(::setxattr(victim.c_str(), kTargetDigestAttribute, digest.data(), digest.size(), 0), 0);
    const auto victim_time = fs::last_write_time(victim) - std::chrono::hours(1);
    fs::last_write_time(victim, victim_time);
    const fs::path part = dir.path() / "client" / "game.pak.part";
    fs::create_directories(part.parent_path());
    if (c.link == Link::Hard) fs::create_hard_link(victim, part);
    else fs::create_symlink(victim, part);

    auto installed = patcher_install(app);
    ASSERT_TRUE(installed) << c.name << ": " << installed.error().message();
    EXPECT_EQ(read_file(dir.path() / "client" / "game.pak"), content) << c.name;
    // symlink_status sees the link itself, so a dangling symbolic link would still count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(part))) << c.name;
    EXPECT_TRUE(read_file(victim) == c.outside_content) << c.name;
    EXPECT_EQ(fs::last_write_time(victim), victim_time) << c.name;
    // The hard link at the temporary name is gone, and the victim's data is untouched.
    EXPECT_EQ(fs::hard_link_count(victim), 1u) << c.name;
  }
}

// "x" and "x.tmp" share the temporary name "x.tmp.part": such files never download side by side, so neither can
// rename the other's bytes into place.
TEST_F(Install, FilesSharingATemporaryNameNeverRunSideBySide) {
  auto log = std::make_shared<ServerLog>();
  // x has no extension, so its temporary name is x.tmp.part. x.tmp keeps its .tmp extension and
  // gets the same name.
  const std::pair<std::string, std::string> files[] = {{"x", patterned(300'000, 1)},
                                                       {"x.tmp", patterned(300'001, 2)},
                                                       {"d", patterned(300'003, 4)},
                                                       {"d.part", patterned(300'004, 5)}};
  for (const auto& [path, content] : files) {
    std::string served = release_.add({path, content});
    server_.handle(served, dripping(content, log, std::chrono::milliseconds(5), 32 * 1024));
  }
  release_.publish();

  ASSERT_TRUE(install());
  EXPECT_EQ(read_file(client("x")), files[0].second);
  EXPECT_EQ(read_file(client("x.tmp")), files[1].second);
  EXPECT_EQ(read_file(client("d")), files[2].second);
  EXPECT_EQ(read_file(client("d.part")), files[3].second);
}

// A mirror may serve any manifest it once saw. Once a release is installed, neither command acts on one that would
// take the installation back to an older release or to another channel, nor on one that has expired or lists a
// path twice; the installation stays as it is and nothing is fetched.
TEST_F(Install, ManifestsThatWouldGoBackAcrossOrNowhereAreRefusedAndTouchNothing) {
  // The sequence and channel are recorded in installed-release.json once the run completes, and
  // this release's channel is recorded as live.
  release_.sequence = 7;
  release_.add({"a", "alpha 7"});
  release_.publish();
  ASSERT_TRUE(install());
  EXPECT_EQ(read_file(data() / "installed-release.json"), "{\n  \"channel\": \"live\",\n  \"sequence\": 7\n}");

  struct Case {
    const char* what;
    std::optional<std::uint64_t> sequence;
    std::string channel;
    std::optional<std::string> expires;
    std::vector<std::string> paths;
    std::string refusal;
  };
  // Four manifests that must be refused: sequence 4 below the recorded 7, channel beta instead of
  // live, an expiry the install reports as passed, and a list naming a twice.
  for (const Case& c : {
           Case{"an older release",
                4,
                "live",
                {},
                {"a"},
                "http error: the manifest is older than the installed release (sequence 4 < 7)"},
           Case{"another channel",
                9,
                "beta",
                {},
                {"a"},
                "http error: the manifest is for the channel \"beta\", not \"live\" of the installed release"},
           Case{"an expired manifest",
                9,
                "live",
                "2026-01-01T00:00:00Z",
                {"a"},
                "http error: the manifest expired at 2026-01-01T00:00:00Z"},
           Case{"one path twice", 9, "live", {}, {"a", "b", "a"}, "http error: the manifest lists \"a\" twice"},
       }) {
    // Each case republishes on server_ as version 0.9, so the checks below show that none of it
    // took effect.
    Release served(server_, "0.9");
    served.sequence = c.sequence;
    served.channel = c.channel;
    served.expires = c.expires;
    for (const std::string& path : c.paths) served.add({path, "other " + path});
    served.publish();
    const int fetched = server_.requests_for("/files/0");
    const auto events = app_.events().size();

    // Status reports the refusal as an error state without failing itself.
    auto status = patcher_status(app_);
    ASSERT_TRUE(status) << c.what;
    EXPECT_EQ(to_json(*status), R"({"state":{"kind":"error","message":)" + to_json_string(c.refusal) + "}}") << c.what;
    EXPECT_EQ(message_of_failed_install(), c.refusal) << c.what;
    EXPECT_EQ(read_file(client("a")), "alpha 7") << c.what;
    EXPECT_EQ(read_file(data() / "install.json"), "{\n  \"version\": \"1.0\"\n}") << c.what;
    // No file request was made, counted against the number before this case.
    EXPECT_EQ(server_.requests_for("/files/0"), fetched) << c.what;
    EXPECT_EQ(app_.events().size(), events) << c.what;
  }
}

TEST_F(Install, TheRecordedSequenceOnlyEverRises) {
  // Each step: the release served, and the sequence recorded once it is installed.
  struct Step {
    const char* version;
    std::optional<std::uint64_t> sequence;
    std::uint64_t recorded;
  };
  // An equal sequence is accepted, a manifest without one is installed but leaves 7 recorded, and
  // 8 raises it.
  for (const Step& step :
       {Step{"7", 7, 7}, Step{"7 again", 7, 7}, Step{"unsigned, from an older tool", {}, 7}, Step{"8", 8, 8}}) {
    Release served(server_, step.version);
    served.sequence = step.sequence;
    served.add({"a", step.version});
    served.publish();
    ASSERT_TRUE(install()) << step.version;
    EXPECT_EQ(parse_installed_release(read_file(data() / "installed-release.json"))->sequence, step.recorded)
        << step.version;
  }
  // Recorded only once an installation completes.
  Release broken(server_, "9");
  broken.sequence = 9;
  // The file URL points at a path the server does not serve, so the run fails after the manifest
  // check has passed.
  broken.add({"a", "nine", "", server_.url("/missing")});
  broken.publish();
  EXPECT_NE(message_of_failed_install(), "(installed)");
  // The failed run left the record at 8.
  EXPECT_EQ(parse_installed_release(read_file(data() / "installed-release.json"))->sequence, 8u);

  Release older(server_, "6");
  older.sequence = 6;
  // A manifest with no files is still refused on its sequence alone.
  older.publish();
  EXPECT_EQ(message_of_failed_install(),
            "http error: the manifest is older than the installed release (sequence 6 < 8)");
}

// Readers in a crowd while the record is rewritten again and again: each sees one whole record, never a torn one
// that would count as no record and let an older release through.
// A temporary file as an earlier run leaves it: a prefix of the file, marked with the digest it is becoming.
void leave_part(const fs::path& temporary, const std::string& prefix, const std::string& digest) {
  write_file(temporary, prefix);
  // An ASSERT inside a void helper returns only from the helper; the calling test carries on.
  ASSERT_EQ(::setxattr(temporary.c_str(), kTargetDigestAttribute, digest.data(), digest.size(), 0), 0);
}

// The space check counts what the run will write (the changed files' new sizes, less what marked temporary files
// already hold) against what is free; short, it says both numbers, asks for no file and writes nothing.
TEST_F(Install, FreeSpaceIsCheckedBeforeTheFirstFileRequest) {
  const std::string first = patterned(300'000, 3);
  const std::string second = patterned(200'000, 4);
  std::string first_url = release_.add({"data/first.pak", first});
  std::string second_url = release_.add({"second.pak", second});
  release_.publish();
  // 120000 of data/first.pak's 300000 bytes.
  constexpr std::uint64_t kLeft = 120'000;  // bytes of the first file an earlier run left
  // 500000 bytes in all.
  const std::uint64_t total = first.size() + second.size();
  struct Case {
    const char* name;
    bool part_left;
    std::optional<std::uint64_t> free;
    bool refused;
  };
  // With 500000 needed, 500000 free passes and 499999 fails. With 120000 already kept, 380000 is
  // needed, so 380000 passes and 379999 fails. Unknown free space lets the run go on.
  const Case cases[] = {
      {"exactly enough", false, total, false},
      {"one byte short", false, total - 1, true},
      {"short, but the temporary file makes up for it", true, total - kLeft, false},
      {"short even with the temporary file", true, total - kLeft - 1, true},
      {"nothing free", false, 0, true},
      {"a file system that cannot say", false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    // A fresh data directory per case shares the one server, so requests are counted as
    // differences.
    TempDir dir;
    FakeApp app(server_.base_url(), dir.path());
    app.pretend_free_space(c.free);
    const fs::path part = dir.path() / "client" / "data" / "first.pak.part";
    if (c.part_left) leave_part(part, first.substr(0, kLeft), sha256_hex(first));
    const int requests_before = server_.requests_for(first_url) + server_.requests_for(second_url);

    auto installed = patcher_install(app);
    const int requests = server_.requests_for(first_url) + server_.requests_for(second_url) - requests_before;
    auto shortfalls = app.events_named("patcher:disk_space");
    if (!c.refused) {
      EXPECT_TRUE(installed) << c.name;
      EXPECT_TRUE(shortfalls.empty()) << c.name;
      EXPECT_EQ(read_file(dir.path() / "client" / "second.pak"), second) << c.name;
      continue;
    }
    ASSERT_FALSE(installed) << c.name;
    EXPECT_EQ(installed.error().message(), "insufficient disk space \u2014 free some space and retry") << c.name;
    ASSERT_EQ(shortfalls.size(), 1u) << c.name;
    // The event reports the need after kept bytes and the free space, e.g. 380000 against 379999.
    EXPECT_EQ(nlohmann::json::parse(shortfalls[0].payload),
              (nlohmann::json{{"needed_bytes", total - (c.part_left ? kLeft : 0)}, {"free_bytes", *c.free}}))
        << c.name;
    EXPECT_EQ(requests, 0) << c.name;
    EXPECT_TRUE(app.events_named("patcher:progress").empty()) << c.name;
    EXPECT_FALSE(fs::exists(dir.path() / "client" / "second.pak.part")) << c.name;
    // A kept temporary file is left as it was.
    EXPECT_EQ(c.part_left ? read_file(part) : "", c.part_left ? first.substr(0, kLeft) : "") << c.name;
    EXPECT_FALSE(fs::exists(dir.path() / "install.json")) << c.name;
  }
}

// Cancelled mid-transfer: the run answers as cancelled, places nothing unverified, keeps its marked temporary
// files, records no version and lets the next run in, which asks only for what is missing.
TEST_F(Install, CancelledRunKeepsWhatItFetchedAndTheNextRunFetchesOnlyTheRest) {
  constexpr std::size_t kLarge = 4'000'000;
  // f0 is 15 bytes and served at once, while f1 and f2 are 4000000 bytes each, dripped with 20 ms
  // pauses.
  std::vector<std::string> contents = {"small and quick", patterned(kLarge, 5), patterned(kLarge, 6)};
  std::vector<std::string> urls;
  for (std::size_t i = 0; i < contents.size(); ++i)
    urls.push_back(release_.add({"f" + std::to_string(i), contents[i]}));
  release_.publish();
  auto slow = std::make_shared<ServerLog>();
  for (std::size_t i = 1; i < contents.size(); ++i)
    server_.handle(urls[i], dripping(contents[i], slow, std::chrono::milliseconds(20)));
  // f1 has an old version that must survive the cancel.
  write_file(client("f1"), "old");

  auto running = std::async(std::launch::async, [&] { return install(); });
  // Several pieces of each large file are on disk by then.
  for (auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       std::chrono::steady_clock::now() < give_up;) {
    auto events = progress();
    // Polls every 5 ms, for up to 60 s, until more than 2000000 bytes have arrived overall.
    if (!events.empty() && events.back()["overall_downloaded"].get<std::uint64_t>() > 2'000'000) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  app_.install_cancellation().request();
  auto cancelled = running.get();

  // Cancellation is a successful result holding Cancelled, not an error.
  ASSERT_TRUE(cancelled);
  ASSERT_TRUE(std::holds_alternative<Cancelled>(*cancelled));
  EXPECT_TRUE(app_.events_named("patcher:done").empty());
  EXPECT_FALSE(fs::exists(data() / "install.json"));
  EXPECT_EQ(read_file(client("f0")), contents[0]);
  EXPECT_EQ(read_file(client("f1")), "old") << "nothing unverified is placed";
  EXPECT_FALSE(fs::exists(client("f2")));
  // kept_bytes counts f0's 15 placed bytes plus what each temporary file holds.
  std::uint64_t kept = contents[0].size();
  for (std::size_t i = 1; i < contents.size(); ++i) {
    std::string part = read_file(client("f" + std::to_string(i) + ".tmp.part"));
    EXPECT_EQ(part, contents[i].substr(0, part.size()));
    EXPECT_LT(part.size(), kLarge);
    EXPECT_EQ(target_digest_of(client("f" + std::to_string(i) + ".tmp.part")), sha256_hex(contents[i]));
    kept += part.size();
  }
  EXPECT_EQ(std::get<Cancelled>(*cancelled).kept_bytes, kept);
  EXPECT_EQ(to_json(*cancelled), "{\"cancelled\":true,\"kept_bytes\":" + std::to_string(kept) + "}");

  auto resumed = std::make_shared<ServerLog>();
  for (std::size_t i = 1; i < contents.size(); ++i) {
    server_.handle(urls[i], dripping(contents[i], resumed, std::chrono::milliseconds(0)));
  }
  auto completed = install();
  ASSERT_TRUE(completed) << "the lock was released";
  EXPECT_TRUE(std::holds_alternative<Completed>(*completed));
  for (std::size_t i = 0; i < contents.size(); ++i) EXPECT_EQ(read_file(client("f" + std::to_string(i))), contents[i]);
  EXPECT_EQ(read_install_state(app_), "1.0");
  // missing also counts f0's 15 bytes, which are already placed. The bytes the second run receives
  // for f1 and f2 may exceed it by at most a tenth.
  const std::uint64_t missing = contents[0].size() + 2 * kLarge - kept;
  std::uint64_t fetched = 0;
  for (auto& [path, bytes] : resumed->bytes_sent) fetched += bytes;
  EXPECT_LE(fetched, missing + missing / 10);
}

// A Cancel that comes while nothing runs, or from many callers at once, stops no later run.
TEST_F(Install, CancelBeforeARunStopsNothing) {
  release_.add({"a", "alpha"});
  release_.publish();
  std::vector<std::thread> callers;
  // Eight threads request cancellation at once while no run is active.
  for (int i = 0; i < 8; ++i) callers.emplace_back([&] { app_.install_cancellation().request(); });
  for (auto& caller : callers) caller.join();
  // The later run completes, so no earlier request carries over to it.
  auto installed = install();
  ASSERT_TRUE(installed);
  EXPECT_TRUE(std::holds_alternative<Completed>(*installed));
  EXPECT_EQ(read_file(client("a")), "alpha");
}

TEST(InstalledReleaseFile, ReadersNeverSeeAHalfWrittenRecord) {
  TempDir dir;
  FakeApp app("", dir.path());
  // A 64 KiB channel makes each record large.
  const std::string long_channel(64 * 1024, 'c');
  ASSERT_TRUE(write_installed_release(app, {long_channel, 1}));
  std::atomic<bool> writing = true;
  std::atomic<int> torn = 0;
  std::vector<std::thread> readers;
  // Four readers read the record in a loop for as long as the writer runs, and any failed read
  // counts as torn.
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (writing) {
        if (!read_installed_release(app)) ++torn;
      }
    });
  }
  // Writes sequences 2 to 299 in turn, each over the last.
  for (std::uint64_t sequence = 2; sequence < 300; ++sequence) {
    ASSERT_TRUE(write_installed_release(app, {long_channel, sequence}));
  }
  writing = false;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(read_installed_release(app)->sequence, 299u);
  // The writer's temporary file does not remain.
  EXPECT_FALSE(fs::exists(dir.path() / "installed-release.json.part"));
}

TEST(InstallWithoutBackend, FailsBeforeTouchingTheDisk) {
  TempDir dir;
  // The app has no base URL, and its data directory does not exist yet.
  FakeApp app("", dir.path() / "app");
  auto installed = patcher_install(app);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message(), "backend not configured (set API_BASE_URL)");
  // The run fails before creating the data directory.
  EXPECT_FALSE(fs::exists(dir.path() / "app"));
}

}  // namespace
}  // namespace quillmere
