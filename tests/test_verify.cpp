/*
 * Tests for the patcher's file checks and status. sha256_of hashes only readable regular files,
 * is_safe_relative_path accepts only plain relative names, and diff_manifest lists the manifest
 * entries whose file under the install root differs. patcher_status combines the served manifest,
 * the version recorded in install.json and the files on disk into a state that to_json serialises.
 * The DiffManifest fixture builds entries from content so that path, digest and size always agree.
 * PatcherStatusTest publishes a release on a local TestServer, writes files under client/ and the
 * state file, then asks for the status through a FakeApp.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "patcher/locations.h"
#include "patcher/status.h"
#include "patcher/verify.h"
#include "support/fake_app.h"
#include "support/raw_server.h"
#include "support/release.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace quillmere {
namespace {

using testing::FakeApp;
using testing::Release;
using testing::sha256_hex;
using testing::TempDir;
using testing::TestServer;
using testing::write_file;

// The cases run from empty content to a million bytes. Even the empty file must give a digest
// rather than an error, and the hex is compared as an exact lowercase string.
TEST(Sha256Of, MatchesKnownDigestsAcrossBufferBoundaries) {
  TempDir dir;
  struct Case {
    std::string content;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    // Every case rewrites the same file, so each digest reflects only the content just written.
    write_file(dir.path() / "f", c.content);
    auto digest = sha256_of(dir.path() / "f");
    ASSERT_TRUE(digest);
    EXPECT_EQ(*digest, c.digest);
  }
}

TEST(Sha256Of, UnreadablePathsAreErrors) {
  TempDir dir;
  // A missing file is an error, never the digest of empty content.
  EXPECT_FALSE(sha256_of(dir.path() / "missing"));
  EXPECT_FALSE(sha256_of(dir.path()));  // a directory opens but cannot be read
}

// Dots inside a name, backslashes, spaces and non-ASCII bytes are all plain names. Rejected are
// empty paths, absolute paths, any "." or ".." component, and the empty components made by
// leading, trailing or doubled slashes.
TEST(SafeRelativePath, OnlyPlainNamesBelowTheRoot) {
  for (const char* safe :
       {"a", "bin/game", "data/pak01.pak", ".config", "x..y", "...", "a\\b", "a /b", "d/c\xC3\xA9"}) {
    EXPECT_TRUE(is_safe_relative_path(safe)) << safe;
  }
  for (const char* unsafe : {"", "/etc/passwd", "..", "../x", "a/../../x", "a/..", ".", "./a", "a/./b", "/", "//",
                             "a//b", "dir/", "a/b/", "//a", "a/b//"}) {
    EXPECT_FALSE(is_safe_relative_path(unsafe)) << unsafe;
  }
  // The explicit length of 13 keeps the embedded NUL. A check that stopped at the NUL would see
  // only "game" and accept it.
  EXPECT_FALSE(is_safe_relative_path(std::string("game\0/../../x", 13)));
}

class DiffManifest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = dir_.path() / "client"; }

  // Digest and size both come from the content, so an entry matches a file with that content
  // unless a test alters a field afterwards.
  ManifestFile entry(const std::string& path, const std::string& content) {
    return {path, "http://unused.invalid/" + path, sha256_hex(content), content.size()};
  }
  // Only the paths are kept, so the tests compare which entries changed and in what order.
  std::vector<std::string> changed_paths(const Manifest& manifest) {
    std::vector<std::string> paths;
    for (const ManifestFile& file : diff_manifest(root_, manifest)) paths.push_back(file.path);
    return paths;
  }

  TempDir dir_;
  std::filesystem::path root_;
};

// Outcomes by entry: "missing" has no file; "intact" matches; "longer" is 8 bytes against 7;
// "flipped" has the same size but another digest. "capital" differs only in the case of its
// digest. "directory" is not a file. The symlink to matching content counts as intact.
// "../outside/target" is reported even though that file matches.
TEST_F(DiffManifest, ReportsEveryKindOfChangeInManifestOrder) {
  write_file(root_ / "intact", "same");
  write_file(root_ / "longer", "content!");
  write_file(root_ / "flipped", "abcd");
  write_file(root_ / "capital", "text");
  std::filesystem::create_directories(root_ / "directory");
  write_file(dir_.path() / "outside" / "target", "linked");
  std::filesystem::create_symlink(dir_.path() / "outside" / "target", root_ / "link");

  ManifestFile capital = entry("capital", "text");
  // Upper-casing the hex makes this entry changed, so digests are compared case-sensitively.
  for (char& c : capital.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ManifestFile directory = entry("directory", "");
  // With a size like a directory's, the entry cannot be caught by a size mismatch alone.
  directory.size = 4096;
  Manifest manifest;
  manifest.files = {entry("missing", "x"),
                    entry("intact", "same"),
                    entry("longer", "content"),
                    entry("flipped", "abce"),
                    capital,
                    directory,
                    entry("link", "linked"),
                    entry("../outside/target", "linked")};

  EXPECT_EQ(changed_paths(manifest),
            (std::vector<std::string>{"missing", "longer", "flipped", "capital", "directory", "../outside/target"}));
}

TEST(Sha256Of, NeverReadsAFifoOrADevice) {
  TempDir dir;
  // No writer ever opens this FIFO.
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  auto fifo = sha256_of(dir.path() / "fifo");  // a blocking open would wait here for a writer for ever
  EXPECT_FALSE(fifo);
  EXPECT_FALSE(sha256_of("/dev/zero")) << "a device has no end to hash";
}

TEST_F(DiffManifest, ThingsThatAreNotRegularFilesAreChangedWithoutBlocking) {
  // Each of these has the length 0 that the entry gives, and /dev/null even reads as empty content.
  std::filesystem::create_directories(root_);
  ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0600), 0);
  // A device reached through a symlink. Its empty content would match the entry's digest, yet it
  // must still be reported.
  std::filesystem::create_symlink("/dev/null", root_ / "device");
  write_file(root_ / "empty", "");
  Manifest manifest;
  manifest.files = {entry("fifo", ""), entry("device", ""), entry("empty", "")};
  // Only the regular empty file counts as intact.
  EXPECT_EQ(changed_paths(manifest), (std::vector<std::string>{"fifo", "device"}));
}

TEST_F(DiffManifest, DirectoryOfTheRightSizeIsStillChanged) {
  std::filesystem::create_directories(root_ / "dir");
  Manifest manifest;
  manifest.files = {entry("dir", "")};
  struct stat metadata {};
  ::stat((root_ / "dir").c_str(), &metadata);
  // The size is copied from stat, so only the file-type check can flag the directory.
  manifest.files[0].size = static_cast<std::uint64_t>(metadata.st_size);
  EXPECT_EQ(changed_paths(manifest), std::vector<std::string>{"dir"});
}

// Many files examined on every core at once: the answer is the same as one file after another would give, in
// manifest order, whatever order the threads finish in.
TEST_F(DiffManifest, ManyFilesExaminedTogetherKeepManifestOrder) {
  Manifest manifest;
  std::vector<std::string> expected;
  for (int i = 0; i < 400; ++i) {
    // The paths spread the files over seven directories, d0 to d6.
    std::string path = "d" + std::to_string(i % 7) + "/f" + std::to_string(i);
    // Sizes vary so that some threads take longer over a file than others.
    std::string content(static_cast<std::size_t>((i * 7919) % 20'000), static_cast<char>('a' + i % 26));
    manifest.files.push_back(entry(path, content));
    // The branches are tested in order, so a missing file takes precedence. Examples: i = 0 and 11
    // are missing, i = 3 gets an extra byte, i = 1 gets a flipped byte.
    if (i % 11 == 0) {
      expected.push_back(path);  // missing
    } else if (i % 7 == 3) {
      content.push_back('!');
      write_file(root_ / path, content);  // another size
      expected.push_back(path);
    } else if (i % 5 == 1 && !content.empty()) {
      // XOR with 1 changes the lowest bit of the last byte, so the size stays the same.
      content.back() ^= 1;
      write_file(root_ / path, content);  // same size, another digest
      expected.push_back(path);
    } else {
      write_file(root_ / path, content);
    }
  }
  // Five rounds give a result that depends on thread timing more chances to show up.
  for (int round = 0; round < 5; ++round) EXPECT_EQ(changed_paths(manifest), expected) << round;
}

// Status against a served release, with the disk and the state file arranged per case.
class PatcherStatusTest : public ::testing::Test {
 protected:
  void publish(const std::string& version, std::vector<std::pair<std::string, std::string>> files) {
    Release release(server_, version);
    // Each pair is a path and its content.
    for (auto& [path, content] : files) release.add({path, content});
    release.publish();
  }
  void place(const std::string& path, const std::string& content) {
    write_file(dir_.path() / "client" / path, content);
  }
  void record(const std::string& version) {
    // This is the recorded version that patcher_status compares with the remote one.
    write_file(dir_.path() / "install.json", "{\n  \"version\": \"" + version + "\"\n}");
  }
  // A fresh FakeApp is built on every call. On failure the error message is returned so that the
  // mismatch shows it, and EXPECT_TRUE has already flagged the failure.
  std::string status_json() {
    FakeApp app(server_.base_url(), dir_.path());
    auto status = patcher_status(app);
    EXPECT_TRUE(status);
    return status ? to_json(*status) : status.error().message();
  }

  TestServer server_;
  TempDir dir_;
};

// With no recorded version it is not installed whatever the disk holds, and offers only what an installation
// would still fetch: placed files with the right digest and the marked temporary files count as kept.
TEST_F(PatcherStatusTest, NoRecordedVersionIsNotInstalledAndOffersWhatIsLeft) {
  struct Part {
    const char* name;
    const char* content;
    std::string digest;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> placed;
    std::vector<Part> parts;
    std::uint64_t remaining;
  };
  const std::string a = "12345";
  const std::string b = "abcdefgh";
  // a.pak is 5 bytes and b.pak is 8, so the total is 13. A correctly marked 3-byte part of b
  // leaves 10, or 5 with a placed. A part marked for other bytes, or a damaged a, counts for
  // nothing.
  const Case cases[] = {
      {"empty folder", {}, {}, 13},
      {"only a part", {}, {{"b.pak.part", "abc", sha256_hex(b)}}, 10},
      {"one placed", {{"a.pak", a}}, {}, 8},
      {"one placed, part of the other", {{"a.pak", a}}, {{"b.pak.part", "abc", sha256_hex(b)}}, 5},
      {"part marked for other bytes", {{"a.pak", a}}, {{"b.pak.part", "abc", sha256_hex("abcdefgX")}}, 8},
      {"placed file damaged", {{"a.pak", "12346"}}, {}, 13},
      {"all placed", {{"a.pak", a}, {"b.pak", b}}, {}, 0},
  };
  publish("1.1", {{"a.pak", a}, {"b.pak", b}});
  for (const Case& c : cases) {
    // Each case starts from an empty client folder.
    std::filesystem::remove_all(dir_.path() / "client");
    for (const auto& [path, content] : c.placed) place(path, content);
    for (const Part& part : c.parts) {
      place(part.name, part.content);
      // The attribute names the digest of the file the part will become. Only a part marked with
      // the manifest's digest counts as kept.
      ASSERT_EQ(::setxattr((dir_.path() / "client" / part.name).c_str(), "user.quillmere.target-sha256",
                           part.digest.data(), part.digest.size(), 0),
                0);
    }
    EXPECT_EQ(status_json(), R"({"state":{"kind":"notInstalled","remote":"1.1","total_bytes":13,"remaining_bytes":)" +
                                 std::to_string(c.remaining) + "}}")
        << c.name;
  }
}

TEST_F(PatcherStatusTest, DecidesByRecordedVersionAndChangedFiles) {
  struct Case {
    const char* name;
    const char* recorded;
    bool remove_b;
    const char* expected;
  };
  // Versions must match exactly, so "1.1.0" is outdated against "1.1". An older version with every
  // file intact is outdated with a delta of 0. With b missing, the delta is b's 2 bytes.
  const Case cases[] = {
      {"all intact", "1.1", false, R"({"state":{"kind":"installed","version":"1.1"}})"},
      {"one missing", "1.1", true, R"({"state":{"kind":"outdated","local":"1.1","remote":"1.1","delta_bytes":2}})"},
      {"older version", "1.0", false, R"({"state":{"kind":"outdated","local":"1.0","remote":"1.1","delta_bytes":0}})"},
      {"extra .0", "1.1.0", false, R"({"state":{"kind":"outdated","local":"1.1.0","remote":"1.1","delta_bytes":0}})"},
  };
  publish("1.1", {{"a", "12345"}, {"b", "xy"}});
  for (const Case& c : cases) {
    // Both files are placed again each round because the previous case may have removed b.
    place("a", "12345");
    place("b", "xy");
    if (c.remove_b) std::filesystem::remove(dir_.path() / "client" / "b");
    record(c.recorded);
    EXPECT_EQ(status_json(), c.expected) << c.name;
  }
}

// An interrupted installation leaves temporary files beside the game's; they are not game files and change nothing.
TEST_F(PatcherStatusTest, LeftoverTemporaryFilesAreNotGameFiles) {
  publish("1.1", {{"a.pak", "12345"}, {"bin/game", "xy"}});
  place("a.pak", "12345");
  place("bin/game", "xy");
  // The marked part and the unmarked empty ".tmp.part" file are not in the manifest, and the
  // status stays installed.
  place("a.pak.part", "123");
  place("bin/game.tmp.part", "");
  const std::string mark = testing::sha256_hex("12345");
  ASSERT_EQ(::setxattr((dir_.path() / "client" / "a.pak.part").c_str(), "user.quillmere.target-sha256", mark.data(),
                       mark.size(), 0),
            0);
  record("1.1");
  EXPECT_EQ(status_json(), R"({"state":{"kind":"installed","version":"1.1"}})");
}

TEST_F(PatcherStatusTest, FifoInTheInstallationIsAChangedFileNotAHang) {
  // The pipe's entry is 0 bytes, so the delta is 0 even though the state is outdated.
  publish("1.1", {{"pipe", ""}, {"a", "12345"}});
  place("a", "12345");
  ASSERT_EQ(::mkfifo((dir_.path() / "client" / "pipe").c_str(), 0600), 0);
  record("1.1");
  EXPECT_EQ(status_json(), R"({"state":{"kind":"outdated","local":"1.1","remote":"1.1","delta_bytes":0}})");
}

TEST_F(PatcherStatusTest, DeltaOfHugeSizesSaturatesInsteadOfWrapping) {
  // Three missing files of 2^64 - 1, 1 and 5 bytes: a wrapping sum would report 5.
  std::string manifest = R"({"version":"2","channel":"live","releasedAt":"x","totalSize":1,"files":[)"
                         R"({"path":"a","url":"http://unused.invalid/a","sha256":"0","size":18446744073709551615},)"
                         R"({"path":"b","url":"http://unused.invalid/b","sha256":"0","size":1},)"
                         R"({"path":"c","url":"http://unused.invalid/c","sha256":"0","size":5}]})";
  // The manifest is served directly, bypassing Release, so it can carry arbitrary sizes. A digest
  // of "0" matches no file.
  server_.serve("/client/manifest", manifest);
  record("1");
  EXPECT_EQ(status_json(),
            R"({"state":{"kind":"outdated","local":"1","remote":"2","delta_bytes":18446744073709551615}})");
}

TEST_F(PatcherStatusTest, VersionsCompareAsBytes) {
  // "v2" and "V2" differ only in the case of one byte.
  publish("V2", {});
  record("v2");
  EXPECT_EQ(status_json(), R"({"state":{"kind":"outdated","local":"v2","remote":"V2","delta_bytes":0}})");
  record("V2");
  EXPECT_EQ(status_json(), R"({"state":{"kind":"installed","version":"V2"}})");
}

TEST_F(PatcherStatusTest, UnobtainableManifestIsAStateNotARejection) {
  // Nothing answers at the closed port. Only the start of the message is compared, because its end
  // follows the port.
  FakeApp offline("http://127.0.0.1:" + std::to_string(testing::closed_port()), dir_.path());
  auto status = patcher_status(offline);
  ASSERT_TRUE(status);
  EXPECT_TRUE(to_json(*status).starts_with(
      R"({"state":{"kind":"error","message":"http error: error sending request for url (http://127.0.0.1:)"));

  // An empty base URL gives notReady instead of an error state.
  FakeApp unconfigured("", dir_.path());
  EXPECT_EQ(to_json(*patcher_status(unconfigured)),
            R"({"state":{"kind":"notReady","reason":"backend not configured"}})");
}

TEST_F(PatcherStatusTest, RejectsOnlyWhenTheInstallRootIsUnknown) {
  publish("1.0", {});
  // With no install root, patcher_status fails outright instead of returning a state.
  FakeApp homeless(server_.base_url(), std::nullopt);
  auto status = patcher_status(homeless);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "io: unknown path");
}

}  // namespace
}  // namespace quillmere
