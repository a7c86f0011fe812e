/*
 * Runs the built patch CLI as a child process against a local TestServer and a temporary data
 * home. It checks the exit codes, the standard output (in words and as JSON lines) and the files
 * left behind. run_cli runs one command to completion through a shell, with XDG_DATA_HOME and
 * XDG_CONFIG_HOME pointing into the temporary directory. BackgroundCli spawns the binary directly,
 * so a test can signal it mid-run. Releases are published before the CLI starts, and tests that
 * need a small or read-only disk wrap the CLI in a private user and mount namespace with a tmpfs,
 * skipping when such namespaces are unavailable.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/limit_rate.h"
#include "cli/terminal_text.h"
#include "core/app_id.h"
#include "core/version.h"
#include "patcher/build_config.h"
#include "patcher/chunk_index.h"
#include "support/dripping.h"
#include "support/held_response.h"
#include "support/raw_server.h"
#include "support/release.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace quillmere {
namespace {

using testing::Release;
using testing::TempDir;
using testing::TestServer;

// The result of one CLI run: the exit status (-1 when the process did not exit normally) and
// everything written to standard output.
struct CliRun {
  int exit_status = -1;
  std::string output;  // standard output only
  std::vector<std::string> lines() const {
    std::vector<std::string> result;
    std::istringstream in(output);
    // Splits on newlines. A final newline adds no empty line, so back() is the last printed line.
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }
};

// `launcher`, when given, is a shell command that runs the CLI given to it as its arguments.
CliRun run_cli(const std::filesystem::path& data_home, const std::string& arguments, const std::string& launcher = "") {
  // The launcher goes between the environment assignments and the quoted binary, so a wrapping
  // command receives the binary and its arguments as its own arguments. QUILLMERE_PATCH_BINARY
  // must be a string literal, since it is joined to the quotes by literal concatenation. Standard
  // error is discarded, so only standard output is compared.
  std::string command = "XDG_DATA_HOME='" + data_home.string() + "' XDG_CONFIG_HOME='" +
                        (data_home / "config").string() + "' " + launcher + " '" QUILLMERE_PATCH_BINARY "' " +
                        arguments + " 2>/dev/null";
  CliRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  // Reads until end of file, which comes once every holder of the pipe's write end has closed it.
  for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, count);
  int status = ::pclose(pipe);
  // WEXITSTATUS means something only after a normal exit, so a death by signal is reported as -1.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(TerminalText, ShowsControlCharactersAndBrokenUtf8AsEscapes) {
  struct Case {
    std::string_view text;
    std::string_view shown;
  };
  const Case cases[] = {
      {"4.2-beta", "4.2-beta"},
      {"\x1b]52;c;cHduZWQ=\x07", R"(\x1b]52;c;cHduZWQ=\x07)"},
      {"a\x1b[2Jb\rc\nd\te", R"(a\x1b[2Jb\x0dc\x0ad\x09e)"},
      {std::string_view("nul\0end", 7), R"(nul\x00end)"},
      {"del\x7f", R"(del\x7f)"},
      {"\xc2\x9b"
       "2J \xc2\x80\xc2\x9f",
       R"(\u009b2J \u0080\u009f)"},
      {"caf\xc3\xa9 \xc2\xa0 \xe2\x80\x94 \xf0\x9f\x8e\xae", "caf\xc3\xa9 \xc2\xa0 \xe2\x80\x94 \xf0\x9f\x8e\xae"},
      {"\x9b"
       "2J",
       R"(\x9b2J)"},
      {"\xc0\x9b \xe0\x82\x9b", R"(\xc0\x9b \xe0\x82\x9b)"},
      {"\xed\xa0\x80 \xf4\x90\x80\x80 \xff", R"(\xed\xa0\x80 \xf4\x90\x80\x80 \xff)"},
      {"cut \xe2\x80", R"(cut \xe2\x80)"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(cli::terminal_text(text), shown) << shown;
}

// The words for a person carry no byte a terminal would obey; the JSON keeps the server's text as it is.
TEST(PatchCli, ServerTextReachesTheTerminalAsText) {
  TestServer server;
  TempDir dir;
  // The version mixes control sequences, a C1 control in UTF-8 and DEL with ordinary text.
  const std::string version = "4.2\x1b]52;c;cHduZWQ=\x07\x1b[2J\xc2\x9b\x7f";
  Release release(server, version);
  release.add({"bin/game", "content"});
  release.publish();

  CliRun words = run_cli(dir.path(), "status --base-url " + server.base_url());
  EXPECT_EQ(words.exit_status, 0);
  // In words every control byte is escaped; the 7 B is the length of "content", the single file.
  EXPECT_EQ(words.output,
            R"(Not installed: version 4.2\x1b]52;c;cHduZWQ=\x07\x1b[2J\u009b\x7f is available, 7 B to download.)"
            "\n");
  CliRun json = run_cli(dir.path(), "status --json --base-url " + server.base_url());
  EXPECT_EQ(json.exit_status, 0);
  // The JSON result carries the version exactly as served; any escaping there is JSON's own.
  EXPECT_EQ(nlohmann::json::parse(json.lines().back())["result"]["state"]["remote"], version);
}

// A first installation stopped half-way: the status counts what is already in place and offers only the rest.
TEST(PatchCli, StatusAfterAStoppedFirstInstallOffersWhatIsLeft) {
  TestServer server;
  TempDir dir;
  Release release(server, "2.0");
  release.add({"a.pak", "12345"});
  release.add({"b.pak", "abcdefgh"});
  release.publish();
  // a.pak is already in place with its full content, so of 5 + 8 = 13 bytes only b.pak's 8 remain.
  testing::write_file(dir.path() / kApplicationIdentifier / "client" / "a.pak", "12345");

  CliRun words = run_cli(dir.path(), "status --base-url " + server.base_url());
  EXPECT_EQ(words.output,
            "Not installed: version 2.0 is available, 8 B of 13 B left to download; the earlier download resumes.\n");
  CliRun json = run_cli(dir.path(), "status --json --base-url " + server.base_url());
  auto state = nlohmann::json::parse(json.lines().back())["result"]["state"];
  // The JSON state reports the total and the remaining count separately.
  EXPECT_EQ(state["total_bytes"], 13);
  EXPECT_EQ(state["remaining_bytes"], 8);
}

TEST(LimitRate, ReadsCurlsNotationWithinThePlayersLimits) {
  struct Case {
    std::string_view text;
    std::optional<std::uint64_t> bytes_per_second;
  };
  // Accepted: a plain number, or a number with K, M or G in either case meaning powers of 1024,
  // from 64 KiB (65536) up to 1024 GiB (2^40). Rejected: anything outside that range, signs,
  // spaces, fractions, other suffixes and hexadecimal. 18014398509481984 is 2^54, and times 1024
  // that gives 2^64, which is 0 in 64 bits, so it must be rejected rather than read as a tiny
  // rate.
  for (const Case& c : {
           Case{"65536", 65536},
           Case{"64K", 64 * 1024},
           Case{"64k", 64 * 1024},
           Case{"16M", 16 << 20},
           Case{"16m", 16 << 20},
           Case{"1G", 1 << 30},
           Case{"1024G", std::uint64_t{1} << 40},
           Case{"1099511627776", std::uint64_t{1} << 40},
           Case{"65535", std::nullopt},  // below the smallest limit
           Case{"63K", std::nullopt},
           Case{"1025G", std::nullopt},  // above the largest
           Case{"99999999999999999999999", std::nullopt},
           Case{"18014398509481984K", std::nullopt},  // would wrap around to a small number
           Case{"", std::nullopt},
           Case{"K", std::nullopt},
           Case{"1.5M", std::nullopt},
           Case{"-1M", std::nullopt},
           Case{"+1M", std::nullopt},
           Case{" 1M", std::nullopt},
           Case{"1M ", std::nullopt},
           Case{"1MB", std::nullopt},
           Case{"1T", std::nullopt},
           Case{"1KiB", std::nullopt},
           Case{"0x100000", std::nullopt},
       }) {
    EXPECT_EQ(cli::parse_limit_rate(c.text), c.bytes_per_second) << c.text;
  }
}

TEST(PatchCli, BadUsageExitsWithTwo) {
  TempDir dir;
  // Exit status 2 marks bad usage: no command, an unknown command, extra or unknown arguments,
  // --json without a command, or a missing or malformed --limit-rate value. The option=value form
  // is refused for --limit-rate, while the failure test below gets past parsing with --base-url=.
  for (const char* arguments :
       {"", "repair", "status extra", "status --verbose", "status --base-url", "--json", "install --limit-rate",
        "install --limit-rate 1.5M", "install --limit-rate=10K", "install --limit-rate fast"}) {
    EXPECT_EQ(run_cli(dir.path(), arguments).exit_status, 2) << arguments;
  }
  // --help alone is not an error.
  EXPECT_EQ(run_cli(dir.path(), "--help").exit_status, 0);
}

TEST(PatchCli, VersionIsTheBuildsOwnAndTouchesNothing) {
  TempDir dir;
  // --version wins over a command and over unknown options.
  for (const char* arguments : {"--version", "status --version", "--version --bogus"}) {
    // The data home does not exist yet, so the final check shows that --version created nothing.
    CliRun run = run_cli(dir.path() / "data", arguments);
    EXPECT_EQ(run.exit_status, 0) << arguments;
    EXPECT_EQ(run.output, "quillmere-patch " + std::string(kVersion) + "\n") << arguments;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "data"));
}

TEST(PatchCli, JsonInstallPrintsEventsThenTheResult) {
  TestServer server;
  TempDir dir;
  Release release(server, "4.2");
  release.add({"bin/game", std::string(300'000, 'g')});
  release.publish();

  // Each JSON line is either an event object or the final result.
  CliRun install = run_cli(dir.path(), "install --json --base-url " + server.base_url());
  EXPECT_EQ(install.exit_status, 0);
  auto lines = install.lines();
  // There are at least a progress event, the done event and the result.
  ASSERT_GE(lines.size(), 3u);
  auto first = nlohmann::json::parse(lines.front());
  EXPECT_EQ(first["event"], "patcher:progress");
  EXPECT_EQ(first["payload"]["file"], "bin/game");
  EXPECT_EQ(lines[lines.size() - 2], R"({"event":"patcher:done","payload":"4.2"})");
  EXPECT_EQ(lines.back(), R"({"result":null})");

  CliRun status = run_cli(dir.path(), "status --base-url " + server.base_url());
  EXPECT_EQ(status.exit_status, 0);
  // A second run sees the version recorded by the first.
  EXPECT_EQ(status.output, "Installed: version 4.2 is up to date.\n");
}

TEST(PatchCli, InstallSaysHowManyBytesItFetchedAndHowManyItReused) {
  TestServer server;
  TempDir dir;
  std::string old_content(2 << 20, '\0');
  // Fills the 2 MiB with bytes that vary along its length; the new content differs only in the
  // 4096 bytes at offset 1 MiB.
  for (std::size_t i = 0; i < old_content.size(); ++i) old_content[i] = static_cast<char>((i * 2654435761u) >> 13);
  std::string new_content = old_content;
  new_content.replace(1 << 20, 4096, std::string(4096, 'x'));
  const std::filesystem::path data = dir.path() / kApplicationIdentifier;
  // The old content sits in the default folder as the file to update.
  testing::write_file(data / "client" / "data.pak", old_content);
  const auto bytes = [](const std::string& text) {
    return std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  };
  const chunking::Parameters parameters{16 * 1024, 64 * 1024, 256 * 1024};
  // The chunk index describes the new content: its size, its SHA-256 digest and its chunk list,
  // built with these parameters. It is published with the file, and the install then reports both
  // reused and fetched bytes.
  const std::string index =
      encode_chunk_index(ChunkIndex{parameters, new_content.size(), chunking::sha256_digest(bytes(new_content)),
                                    chunking::chunk_bytes(bytes(new_content), parameters)});
  Release release(server, "4.3");
  release.add({"data.pak", new_content, "", "", index});
  release.publish();

  CliRun install = run_cli(dir.path(), "install --json --base-url " + server.base_url());
  EXPECT_EQ(install.exit_status, 0);
  auto lines = install.lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.back(), R"({"result":null})");
  EXPECT_EQ(lines[lines.size() - 2], R"({"event":"patcher:done","payload":"4.3"})");
  // The third-last line carries the transfer totals.
  auto transfer = nlohmann::json::parse(lines[lines.size() - 3])["transfer"];
  // Fetched bytes must exceed the 4096 changed bytes and stay within 512 KiB, and with the reused
  // bytes they must add up to the full 2 MiB.
  EXPECT_GT(transfer["fetched_bytes"].get<std::uint64_t>(), 4096u);
  EXPECT_LE(transfer["fetched_bytes"].get<std::uint64_t>(), 512u * 1024);
  EXPECT_EQ(transfer["fetched_bytes"].get<std::uint64_t>() + transfer["reused_bytes"].get<std::uint64_t>(),
            new_content.size());
  EXPECT_EQ(testing::read_file(data / "client" / "data.pak"), new_content);

  // Putting the old content back makes the next run patch again, this time reporting in words.
  testing::write_file(data / "client" / "data.pak", old_content);
  CliRun plain = run_cli(dir.path(), "install --base-url " + server.base_url());
  EXPECT_EQ(plain.exit_status, 0);
  EXPECT_TRUE(plain.output.starts_with("The game is installed and verified.\nFetched ")) << plain.output;
  EXPECT_TRUE(plain.output.ends_with(" MiB.\n")) << plain.output;
}

TEST(PatchCli, FailuresExitWithOne) {
  TestServer server;
  TempDir dir;
  // Nothing is published, so the manifest request gets 404 and the error names the manifest URL.
  // The --base-url=value form is accepted here.
  CliRun install = run_cli(dir.path(), "install --json --base-url=" + server.base_url());
  EXPECT_EQ(install.exit_status, 1);
  EXPECT_EQ(install.lines().back(), R"({"error":"http error: HTTP status client error (404 Not Found) for url ()" +
                                        server.url("/client/manifest") + ")\"}");

  CliRun status =
      run_cli(dir.path(), "status --json --base-url http://127.0.0.1:" + std::to_string(testing::closed_port()));
  EXPECT_EQ(status.exit_status, 1);
  EXPECT_EQ(nlohmann::json::parse(status.lines().back())["result"]["state"]["kind"], "error");
}

TEST(PatchCli, ASecondInstallWhileOneRunsIsRefused) {
  TestServer server;
  TempDir dir;
  Release release(server, "4.2");
  release.add({"bin/game", "the real content"});
  // HeldResponse keeps the file request open until release, so the first install is mid-download
  // while the second runs.
  testing::HeldResponse held("the real content");
  server.handle("/files/0", held.handler());
  release.publish();

  const std::string install = "install --json --base-url " + server.base_url();
  auto first = std::async(std::launch::async, [&] { return run_cli(dir.path(), install); });
  // Waiting for the held request makes sure the first install has reached its download before the
  // second one starts.
  ASSERT_TRUE(held.wait_for_request(std::chrono::seconds(60)));
  CliRun second = run_cli(dir.path(), install);
  // Releasing only after the second run has ended keeps the two runs overlapping.
  held.release();
  CliRun first_run = first.get();

  EXPECT_EQ(second.exit_status, 1);
  EXPECT_EQ(second.output, "{\"error\":\"io: another installation is running\"}\n");
  EXPECT_EQ(first_run.exit_status, 0);
  EXPECT_EQ(first_run.lines().back(), R"({"result":null})");
  EXPECT_EQ(testing::read_file(dir.path() / kApplicationIdentifier / "client" / "bin" / "game"), "the real content");
  // A single request shows that the refused run fetched nothing.
  EXPECT_EQ(server.requests_for("/files/0"), 1);
}

// Whether this user may mount a file system of its own in a private mount namespace.
bool private_mounts_available() {
  // std::system returns 0 only when the shell command exits with 0, so a failure to create the
  // namespaces, or a missing unshare, counts as unavailable.
  return std::system("unshare --user --map-root-user --mount true >/dev/null 2>&1") == 0;
}

// A full file system of the test's own: a tmpfs mounted over the install root in a private mount namespace, where
// the download's writes fail with ENOSPC exactly as on a full disk. Its eighteen pages hold the bytes the release
// names, so the space check lets the run start, but not the nineteen whole pages that the two files take.
TEST(PatchCli, FullDiskWhileDownloadingIsInsufficientDiskSpace) {
  if (!private_mounts_available()) GTEST_SKIP() << "private mount namespaces are not available here";
  TestServer server;
  TempDir dir;
  Release release(server, "4.2");
  release.add({"first.bin", "placed"});
  release.add({"big.bin", std::string(70'000, 'z')});
  release.publish();
  const std::filesystem::path data = dir.path() / kApplicationIdentifier;
  std::filesystem::create_directories(data / "client");
  // An earlier install record, which must survive the failure unchanged.
  testing::write_file(data / "install.json", "{\n  \"version\": \"0.9\"\n}");

  // "$0" is the client folder, passed after the script, and "$@" is the CLI with its arguments,
  // which run_cli appends after the launcher. 72k is eighteen 4 KiB pages: the 6 + 70,000 = 70,006
  // bytes fit, but the files take 1 + 18 = 19 whole pages.
  const std::string on_full_disk =
      "unshare --user --map-root-user --mount sh -c "
      "'mount -t tmpfs -o size=72k tmpfs \"$0\" && exec \"$@\"' '" +
      (data / "client").string() + "'";
  CliRun install = run_cli(dir.path(), "install --json --base-url " + server.base_url(), on_full_disk);
  EXPECT_EQ(install.exit_status, 1);
  ASSERT_FALSE(install.lines().empty());
  EXPECT_EQ(install.lines().back(), "{\"error\":\"insufficient disk space \u2014 free some space and retry\"}");
  // One request for big.bin shows the run passed the space check and failed while writing.
  EXPECT_EQ(server.requests_for("/files/1"), 1) << "the failure came from the download";
  // The failed install leaves the previous record as it was.
  EXPECT_EQ(testing::read_file(data / "install.json"), "{\n  \"version\": \"0.9\"\n}");
}

// A file system of 48 MiB of the test's own over the data directory cannot take a 96 MiB release: the install
// says what it needs and what is free, in words and in JSON, and asks for no file.
TEST(PatchCli, ReleaseLargerThanTheFreeSpaceIsRefusedBeforeAnyFileRequest) {
  if (!private_mounts_available()) GTEST_SKIP() << "private mount namespaces are not available here";
  constexpr std::uint64_t kFileBytes = std::uint64_t{48} << 20;
  TestServer server;
  TempDir dir;
  Release release(server, "4.2");
  release.add({"a.pak", "a"});
  release.add({"b.pak", "b"});
  // The sizes are only claimed: nothing of them is ever asked for.
  auto manifest = nlohmann::ordered_json::parse(release.manifest_json());
  for (auto& file : manifest["files"]) file["size"] = kFileBytes;
  manifest["totalSize"] = 2 * kFileBytes;
  server.serve("/client/manifest", manifest.dump());
  const std::filesystem::path data = dir.path() / kApplicationIdentifier;
  std::filesystem::create_directories(data);

  // Inside the namespace the CLI's standard error is sent to its standard output, ahead of the
  // 2>/dev/null that run_cli puts on the outer command, so messages on standard error are
  // captured.
  const std::string on_small_disk =
      "unshare --user --map-root-user --mount sh -c "
      "'mount -t tmpfs -o size=48m tmpfs \"$0\" && exec \"$@\" 2>&1' '" +
      data.string() + "'";
  CliRun json = run_cli(dir.path(), "install --json --base-url " + server.base_url(), on_small_disk);
  EXPECT_EQ(json.exit_status, 1);
  auto lines = json.lines();
  // Exactly the disk-space event and the error, with nothing else from standard error.
  ASSERT_EQ(lines.size(), 2u) << json.output;
  auto shortfall = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(shortfall["event"], "patcher:disk_space");
  EXPECT_EQ(shortfall["payload"]["needed_bytes"], 2 * kFileBytes);
  // Free space on an empty 48 MiB tmpfs is at most 48 MiB and more than 47 MiB.
  EXPECT_GT(shortfall["payload"]["free_bytes"].get<std::uint64_t>(), kFileBytes - (1 << 20));
  EXPECT_LE(shortfall["payload"]["free_bytes"].get<std::uint64_t>(), kFileBytes);
  EXPECT_EQ(lines[1], "{\"error\":\"insufficient disk space \u2014 free some space and retry\"}");

  CliRun words = run_cli(dir.path(), "install --base-url " + server.base_url(), on_small_disk);
  EXPECT_EQ(words.exit_status, 1);
  // 96.0 MiB is the claimed 2 × 48 MiB; 48.0 MiB is the rounded free space.
  EXPECT_EQ(words.output,
            "quillmere-patch: insufficient disk space \u2014 free some space and retry\n"
            "quillmere-patch: the install needs 96.0 MiB and 48.0 MiB is free\n");
  EXPECT_EQ(server.requests_for("/files/0") + server.requests_for("/files/1"), 0);
  // One manifest request per run, and no file requests.
  EXPECT_EQ(server.requests_for("/client/manifest"), 2) << "both runs got as far as the check";
}

// `commands` run as `sh -c` does, with a tmpfs mounted (with `options`) over "$0" in a private mount namespace of
// their own, the CLI and its arguments in "$@".
std::string on_own_tmpfs(const std::filesystem::path& mount_point, const std::string& options,
                         const std::string& commands = "exec \"$@\"") {
  // options and commands sit inside the single-quoted script, so neither may contain a single
  // quote; commands can use "$0" and "$@".
  return "unshare --user --map-root-user --mount sh -c 'mount -t tmpfs -o " + options + " tmpfs \"$0\" && " + commands +
         "' '" + mount_point.string() + "'";
}

// A game installed by the CLI, in the default folder, from a release of its own.
class InstalledGame {
 public:
  // The install runs in the constructor, so each test starts from version 4.2 installed in the
  // default folder: 200,000 + 5 = 200,005 bytes.
  InstalledGame() {
    release_.add({"bin/game", std::string(200'000, 'g')});
    release_.add({"data/level.pak", "walls"});
    release_.publish();
    EXPECT_EQ(run("install --json").exit_status, 0);
  }
  CliRun run(const std::string& arguments, const std::string& launcher = "") {
    // --base-url goes after the test's own arguments, so each run uses this game's server.
    return run_cli(dir.path(), arguments + " --base-url " + server.base_url(), launcher);
  }
  std::filesystem::path folder() const { return dir.path() / kApplicationIdentifier / "client"; }
  // An empty folder to mount another file system over.
  std::filesystem::path mount_point() const {
    // Created on each call; create_directories does nothing when the folder already exists.
    std::filesystem::create_directories(dir.path() / "disk");
    return dir.path() / "disk";
  }

  TestServer server;
  TempDir dir;

 private:
  // Initialised from server, so it must stay declared after server, since members are constructed
  // in declaration order.
  Release release_{server, "4.2"};
};

// The tmpfs is another file system: the game is copied there, checked, recorded and the old copy removed. The
// status run in the same namespace, while the tmpfs is still there, finds the game complete.
TEST(PatchCli, MoveToAnotherFileSystemCopiesTheGameAndRemovesTheOldCopy) {
  if (!private_mounts_available()) GTEST_SKIP() << "private mount namespaces are not available here";
  InstalledGame game;
  const std::filesystem::path disk = game.mount_point();
  // "$1" is the CLI binary, so status runs right after a successful move, in the same namespace
  // where the tmpfs is still mounted.
  const std::string then_status = "\"$@\" && \"$1\" status --json --base-url " + game.server.base_url();
  CliRun moved =
      game.run("move " + (disk / "Quillmere").string() + " --json", on_own_tmpfs(disk, "size=8m", then_status));
  EXPECT_EQ(moved.exit_status, 0) << moved.output;
  auto lines = moved.lines();
  ASSERT_GE(lines.size(), 3u) << moved.output;
  // Move progress ends at 200,005 of 200,005 bytes, both game files.
  EXPECT_EQ(lines[lines.size() - 3],
            R"({"event":"patcher:move_progress","payload":{"bytes_done":200005,"bytes_total":200005}})");
  EXPECT_EQ(lines[lines.size() - 2],
            R"({"result":{"moved":true,"path":")" + (disk / "Quillmere").string() + R"(","adopted":false}})");
  EXPECT_EQ(lines.back(), R"({"result":{"state":{"kind":"installed","version":"4.2"}}})");
  // The old default folder is gone outside the namespace.
  EXPECT_FALSE(std::filesystem::exists(game.folder()));
  // The new location is recorded in the data home, which outlives the namespace, so location
  // reports it even though the tmpfs is no longer mounted.
  EXPECT_EQ(game.run("location --json").output, R"({"result":{"path":")" + (disk / "Quillmere").string() +
                                                    R"(","is_default":false}})"
                                                    "\n");
}

TEST(PatchCli, MoveToAFileSystemWithoutSpaceOrWritingIsRefusedAndChangesNothing) {
  if (!private_mounts_available()) GTEST_SKIP() << "private mount namespaces are not available here";
  InstalledGame game;
  const std::filesystem::path disk = game.mount_point();
  struct Case {
    std::string mount_options;
    std::string reason;
  };
  // A 64 KiB tmpfs cannot hold 200,005 bytes, and a read-only tmpfs cannot be written; each case
  // reports its own reason.
  for (const Case& c : {Case{"size=64k", "no_space"}, Case{"ro", "not_writable"}}) {
    CliRun moved = game.run("move " + (disk / "Quillmere").string() + " --json", on_own_tmpfs(disk, c.mount_options));
    EXPECT_EQ(moved.exit_status, 1) << c.mount_options;
    ASSERT_EQ(moved.lines().size(), 1u) << moved.output;
    auto error = nlohmann::json::parse(moved.lines()[0])["error"];
    EXPECT_EQ(error["reason"], c.reason) << moved.output;
    if (c.reason == "no_space") {
      EXPECT_EQ(error["needed_bytes"], 200'005);
      // free_bytes is the whole 64 KiB of the empty tmpfs, 65,536.
      EXPECT_EQ(error["free_bytes"], 64 * 1024);
    }
    // After each refusal the game stays in place and the recorded location is unchanged.
    EXPECT_EQ(testing::read_file(game.folder() / "bin" / "game"), std::string(200'000, 'g'));
    EXPECT_EQ(game.run("location").output, game.folder().string() + "\n");
  }
}

TEST(PatchCli, UninstallSaysWhatItRemovedAndThenThatNothingIsInstalled) {
  InstalledGame game;
  CliRun removed = game.run("uninstall");
  EXPECT_EQ(removed.exit_status, 0);
  // 200,005 / 1024 = 195.3 KiB.
  EXPECT_EQ(removed.output, "Uninstalled: removed 195.3 KiB of game files.\n");
  EXPECT_FALSE(std::filesystem::exists(game.folder()));
  CliRun again = game.run("uninstall --json");
  // A second uninstall fails with a structured not_installed reason.
  EXPECT_EQ(again.exit_status, 1);
  EXPECT_EQ(
      again.output,
      R"({"error":{"reason":"not_installed","message":"The game is not installed: there is nothing to uninstall."}})"
      "\n");
  // After removal the release is offered in full again.
  EXPECT_EQ(game.run("status").output, "Not installed: version 4.2 is available, 195.3 KiB to download.\n");
}

// The CLI running in the background, to be sent a signal; XDG_DATA_HOME names its data home.
class BackgroundCli {
 public:
  BackgroundCli(const std::filesystem::path& data_home, std::vector<std::string> arguments) {
    // The child gets the test's own XDG_DATA_HOME and XDG_CONFIG_HOME plus every other variable of
    // this process. Any earlier values of those two are dropped, so each appears only once.
    std::vector<std::string> environment = {"XDG_DATA_HOME=" + data_home.string(),
                                            "XDG_CONFIG_HOME=" + (data_home / "config").string()};
    for (char** variable = environ; *variable; ++variable) {
      std::string_view entry(*variable);
      if (!entry.starts_with("XDG_DATA_HOME=") && !entry.starts_with("XDG_CONFIG_HOME=")) {
        environment.emplace_back(entry);
      }
    }
    // argv[0] is the binary path.
    arguments.insert(arguments.begin(), QUILLMERE_PATCH_BINARY);
    int output[2];
    EXPECT_EQ(::pipe(output), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the pipe's write end, and the child's copy of the read
    // end is closed.
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    // The char* arrays point into arguments and environment, which live until the constructor
    // returns, past posix_spawn.
    auto argv = pointers(arguments);
    auto envp = pointers(environment);
    EXPECT_EQ(::posix_spawn(&pid_, QUILLMERE_PATCH_BINARY, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    // The parent's write end is closed just above, so reading this stream reaches end of file once
    // the child exits.
    output_ = ::fdopen(output[0], "r");
  }
  ~BackgroundCli() {
    // Reaps the child if the test never called finish.
    if (pid_ > 0) finish();
  }

  // posix_spawn runs the binary directly, so the signal goes to the CLI itself and not to a shell.
  void send(int signal) { ::kill(pid_, signal); }

  // Reads the rest of standard output and waits for the exit.
  CliRun finish() {
    CliRun run;
    char buffer[4096];
    // Reads until the child closes standard output, then waits for it to exit.
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, output_)) > 0;)
      run.output.append(buffer, count);
    std::fclose(output_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // pid_ is reset so the destructor does not wait a second time.
    pid_ = -1;
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

 private:
  // posix_spawn needs null-terminated arrays of char*. string::data() gives writable pointers that
  // stay valid while the strings are unchanged.
  static std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& string : strings) result.push_back(string.data());
    result.push_back(nullptr);
    return result;
  }

  // -1 until the child is spawned, and again after finish.
  pid_t pid_ = -1;
  FILE* output_ = nullptr;
};

// SIGINT or SIGTERM mid-transfer: the install stops, says how much it keeps, exits with 130 or 143, and the next
// install asks only for the rest.
TEST(PatchCli, SignalStopsTheInstallWhichKeepsWhatItFetchedForTheNext) {
  // Exit codes 130 and 143 are 128 plus SIGINT (2) and SIGTERM (15). One case reports in JSON, the
  // other in words.
  struct Case {
    int signal;
    int exit_status;
    bool json;
  };
  for (const Case& c : {Case{SIGINT, 130, true}, Case{SIGTERM, 143, false}}) {
    TestServer server;
    TempDir dir;
    Release release(server, "4.2");
    std::string content(8'000'000, '\0');
    // Varied bytes, so the prefix comparison below cannot pass by accident on uniform data.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 % 253);
    const std::string url = release.add({"game.pak", content});
    release.publish();
    auto log = std::make_shared<testing::ServerLog>();
    // dripping serves the file slowly and records in log the bytes sent and the Range headers
    // asked for, which gives the test time to signal mid-transfer.
    server.handle(url, testing::dripping(content, log, std::chrono::milliseconds(20)));
    // The partial download is kept beside the final name, with a .part suffix.
    const std::filesystem::path part = dir.path() / kApplicationIdentifier / "client" / "game.pak.part";

    std::vector<std::string> arguments = {"install", "--base-url", server.base_url()};
    if (c.json) arguments.push_back("--json");
    BackgroundCli cli(dir.path(), arguments);
    // Waits until more than 600,000 bytes have reached the partial file, or for at most 60
    // seconds, then signals either way.
    for (auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < give_up;) {
      if (std::filesystem::exists(part) && std::filesystem::file_size(part) > 600'000) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    cli.send(c.signal);
    CliRun stopped = cli.finish();

    EXPECT_EQ(stopped.exit_status, c.exit_status);
    const std::string kept = testing::read_file(part);
    // The kept bytes are exactly a prefix of the content, and the transfer was stopped before its
    // end.
    EXPECT_EQ(kept, content.substr(0, kept.size()));
    ASSERT_LT(kept.size(), content.size());
    ASSERT_FALSE(stopped.lines().empty());
    if (c.json) {
      EXPECT_EQ(stopped.lines().back(),
                "{\"result\":{\"cancelled\":true,\"kept_bytes\":" + std::to_string(kept.size()) + "}}");
    } else {
      EXPECT_TRUE(stopped.output.starts_with("Stopped: ")) << stopped.output;
      EXPECT_TRUE(stopped.output.ends_with(" kept; run install again to continue.\n")) << stopped.output;
    }
    // A stopped install writes no install record.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / kApplicationIdentifier / "install.json"));

    // Reads the bytes sent so far under the log's mutex, because the server side writes the log.
    const std::size_t sent_before = [&] {
      std::lock_guard lock(log->mutex);
      return log->bytes_sent[url];
    }();
    CliRun resumed = run_cli(dir.path(), "install --json --base-url " + server.base_url());
    EXPECT_EQ(resumed.exit_status, 0);
    EXPECT_EQ(testing::read_file(dir.path() / kApplicationIdentifier / "client" / "game.pak"), content);
    std::lock_guard lock(log->mutex);
    // The resumed run's last Range starts at the kept size and ends at the last byte, 7,999,999.
    EXPECT_EQ(log->ranges[url].back(),
              "bytes=" + std::to_string(kept.size()) + "-" + std::to_string(content.size() - 1));
    // The resumed transfer may send at most 10% more than the part that was missing.
    EXPECT_LE(log->bytes_sent[url] - sent_before, (content.size() - kept.size()) * 11 / 10);
  }
}

}  // namespace
}  // namespace quillmere
