/*
 * Tests the JSON records exchanged with the server, the page and the disk. parse_manifest reads
 * release manifests, parse_install_state and parse_installed_release read local state, and
 * to_json, to_pretty_json, to_json_string and error_to_json write records and PatcherError's fixed
 * messages. Parsing is strict about the members a record lists (types, duplicates, ranges, date
 * formats, trailing text, nesting depth) and lenient about members it does not list. Writers are
 * checked byte for byte, because readers of the page events and the state file depend on the exact
 * names, order and spacing. The helpers wrap one chosen change in an otherwise valid manifest, so
 * each rejected case differs from an accepted one in a single place.
 */
#include <gtest/gtest.h>

#include <string>

#include "patcher/records.h"

namespace quillmere {
namespace {

// A 64-character hexadecimal value used only as a well-formed sha256 member; no test here hashes
// anything against it.
constexpr const char* kDigest = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";

// Builds a manifest with the required top-level members and one file. top_extra goes right after
// releasedAt and must begin with a comma; file_body becomes the file object's whole member list.
// totalSize is fixed at 5.
std::string manifest_with(const std::string& top_extra, const std::string& file_body) {
  return R"({"version":"1.2.0","channel":"live","releasedAt":"2026-12-01")" + top_extra +
         R"(,"totalSize":5,"files":[{)" + file_body + "}]}";
}

// A file entry with each required member (path, url, sha256, size); tests append further members
// after it, each beginning with a comma.
std::string good_file() {
  return std::string(R"("path":"bin/game","url":"https://cdn.example/game","sha256":")") + kDigest + R"(","size":5)";
}

// Joins piece end to end the given number of times; reserving first avoids repeated regrowth on
// the 4 MiB inputs below.
std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(ManifestReading, ReadsEveryMemberInServerOrder) {
  // totalSize is the largest uint64 value, so the whole unsigned range is accepted. The files stay
  // in server order, b before a, and are not sorted.
  auto manifest = parse_manifest(
      R"({"version":"1.2.0","channel":"live","releasedAt":"2026-12-01","notes":"Balance","totalSize":18446744073709551615,
          "files":[{"path":"b","url":"u1","sha256":"x","size":0},{"path":"a","url":"u2","sha256":"y","size":7}]})");
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->version, "1.2.0");
  EXPECT_EQ(manifest->channel, "live");
  EXPECT_EQ(manifest->released_at, "2026-12-01");
  EXPECT_EQ(manifest->notes, "Balance");
  EXPECT_EQ(manifest->total_size, 18446744073709551615ull);
  ASSERT_EQ(manifest->files.size(), 2u);
  EXPECT_EQ(manifest->files[0].path, "b");
  EXPECT_EQ(manifest->files[1].url, "u2");
  EXPECT_EQ(manifest->files[1].size, 7u);
}

TEST(ManifestReading, AcceptsMissingNotesAndUnknownMembersAtAnyLevel) {
  // Unknown members are skipped whatever they hold, even duplicate keys inside them and a negative
  // number, because duplicates and types are checked only for listed members.
  auto manifest = parse_manifest(manifest_with(R"(,"extra":{"nested":[1,2,{"version":1,"version":2}]},"cdn":null)",
                                               good_file() + R"(,"mirror":"x","mirror":"y","size_hint":-4)"));
  ASSERT_TRUE(manifest) << manifest.error();
  // A missing notes member reads as empty, whereas notes set to null is refused.
  EXPECT_EQ(manifest->notes, "");
  EXPECT_EQ(manifest->files[0].path, "bin/game");
}

struct RejectedManifest {
  const char* name;
  std::string text;
};

// Lets gtest print a failing case by its name instead of its bytes.
void PrintTo(const RejectedManifest& rejected, std::ostream* out) { *out << rejected.name; }

class ManifestRejection : public ::testing::TestWithParam<RejectedManifest> {};

TEST_P(ManifestRejection, IsAnError) {
  auto manifest = parse_manifest(GetParam().text);
  ASSERT_FALSE(manifest);
  // Only checks that some message is given; the exact text is checked for the nesting limit below.
  EXPECT_FALSE(manifest.error().empty());
}

// Each case breaks one rule. Sizes and sequences must be non-negative integers within uint64,
// without a fraction or quotes, so 5.0 and "5" are refused. expires must have the exact form
// YYYY-MM-DDTHH:MM:SSZ, with a real calendar day and an hour below 24. Sixteen opening brackets
// inside extra, plus the manifest's own object, make 17 levels. The final argument names each
// generated test after its case.
INSTANTIATE_TEST_SUITE_P(
    StrictRules, ManifestRejection,
    ::testing::Values(
        RejectedManifest{"notes_null", manifest_with(R"(,"notes":null)", good_file())},
        RejectedManifest{"version_twice", manifest_with(R"(,"version":"1.3.0")", good_file())},
        RejectedManifest{"file_path_twice", manifest_with("", good_file() + R"(,"path":"other")")},
        RejectedManifest{"negative_size", manifest_with("", R"("path":"a","url":"u","sha256":"x","size":-1)")},
        RejectedManifest{"fractional_size", manifest_with("", R"("path":"a","url":"u","sha256":"x","size":1.5)")},
        RejectedManifest{"whole_float_size", manifest_with("", R"("path":"a","url":"u","sha256":"x","size":5.0)")},
        RejectedManifest{"size_as_string", manifest_with("", R"("path":"a","url":"u","sha256":"x","size":"5")")},
        RejectedManifest{"size_above_u64",
                         manifest_with("", R"("path":"a","url":"u","sha256":"x","size":18446744073709551616)")},
        RejectedManifest{"path_null", manifest_with("", R"("path":null,"url":"u","sha256":"x","size":5)")},
        RejectedManifest{"missing_files", R"({"version":"1","channel":"c","releasedAt":"r","totalSize":1})"},
        RejectedManifest{"missing_sha", manifest_with("", R"("path":"a","url":"u","size":5)")},
        RejectedManifest{"file_not_object",
                         R"({"version":"1","channel":"c","releasedAt":"r","totalSize":1,"files":[3]})"},
        RejectedManifest{"trailing_garbage", manifest_with("", good_file()) + " x"},
        RejectedManifest{"two_documents", manifest_with("", good_file()) + "{}"},
        RejectedManifest{"top_level_array", "[]"}, RejectedManifest{"empty", ""},
        RejectedManifest{"html", "<html><body>Not here</body></html>"},
        RejectedManifest{"chunk_index_null", manifest_with("", good_file() + R"(,"chunkIndex":null)")},
        RejectedManifest{"chunk_index_text", manifest_with("", good_file() + R"(,"chunkIndex":"https://cdn/i")")},
        RejectedManifest{"chunk_index_without_digest",
                         manifest_with("", good_file() + R"(,"chunkIndex":{"url":"https://cdn/i","size":3})")},
        RejectedManifest{
            "chunk_index_url_twice",
            manifest_with("", good_file() + R"(,"chunkIndex":{"url":"a","url":"b","sha256":"x","size":3})")},
        RejectedManifest{"chunk_index_negative_size",
                         manifest_with("", good_file() + R"(,"chunkIndex":{"url":"a","sha256":"x","size":-3})")},
        RejectedManifest{"sequence_negative", manifest_with(R"(,"sequence":-1)", good_file())},
        RejectedManifest{"sequence_as_string", manifest_with(R"(,"sequence":"7")", good_file())},
        RejectedManifest{"sequence_null", manifest_with(R"(,"sequence":null)", good_file())},
        RejectedManifest{"sequence_twice", manifest_with(R"(,"sequence":7,"sequence":9)", good_file())},
        RejectedManifest{"expires_as_number", manifest_with(R"(,"expires":1800000000)", good_file())},
        RejectedManifest{"expires_with_milliseconds",
                         manifest_with(R"(,"expires":"2027-01-16T08:00:00.000Z")", good_file())},
        RejectedManifest{"expires_with_offset",
                         manifest_with(R"(,"expires":"2027-01-16T08:00:00+01:00")", good_file())},
        RejectedManifest{"expires_date_only", manifest_with(R"(,"expires":"2027-01-16")", good_file())},
        RejectedManifest{"expires_february_30", manifest_with(R"(,"expires":"2027-02-30T00:00:00Z")", good_file())},
        RejectedManifest{"expires_hour_24", manifest_with(R"(,"expires":"2027-01-16T24:00:00Z")", good_file())},
        RejectedManifest{"expires_signed_digit", manifest_with(R"(,"expires":"2027-01-16T+8:00:00Z")", good_file())},
        RejectedManifest{"nested_17_deep_in_an_ignored_member",
                         manifest_with(R"(,"extra":)" + std::string(16, '[') + std::string(16, ']'), good_file())},
        RejectedManifest{"files_of_lists",
                         R"({"version":"1","channel":"c","releasedAt":"r","totalSize":1,"files":[[],[]]})"}),
    [](const auto& info) { return std::string(info.param.name); });

// chunkIndex, when present, must be an object with url, sha256 and size. Its own unknown members,
// even with duplicate keys, are skipped as at any other level.
TEST(ManifestReading, ChunkIndexIsOptionalAndIgnoresMembersOfItsOwnItDoesNotList) {
  auto without = parse_manifest(manifest_with("", good_file()));
  ASSERT_TRUE(without) << without.error();
  // An absent chunkIndex gives an empty optional, not an error.
  EXPECT_FALSE(without->files[0].chunk_index);

  auto with = parse_manifest(manifest_with(
      "",
      good_file() + R"(,"chunkIndex":{"url":"https://cdn.example/i","sha256":"d","size":68,"format":{"a":1,"a":2}})"));
  ASSERT_TRUE(with) << with.error();
  ASSERT_TRUE(with->files[0].chunk_index);
  EXPECT_EQ(with->files[0].chunk_index->url, "https://cdn.example/i");
  EXPECT_EQ(with->files[0].chunk_index->sha256, "d");
  EXPECT_EQ(with->files[0].chunk_index->size, 68u);
}

TEST(ManifestReading, SequenceAndExpiryAreOptionalAndReadExactly) {
  auto without = parse_manifest(manifest_with("", good_file()));
  ASSERT_TRUE(without) << without.error();
  EXPECT_FALSE(without->sequence);
  EXPECT_FALSE(without->expires);

  struct Case {
    const char* expires;
    std::int64_t seconds;  // since 1970-01-01T00:00:00Z
  };
  // Worked value for the second case: 20834 whole days since the epoch times 86400, plus 8 hours
  // of 3600 seconds, gives 1800086400. The other cases cover the epoch, the last second of a leap
  // day and a century year that is not a leap year.
  for (const Case& c : {Case{"1970-01-01T00:00:00Z", 0}, Case{"2027-01-16T08:00:00Z", 1800086400},
                        Case{"2028-02-29T23:59:59Z", 1835481599}, Case{"2100-12-31T00:00:00Z", 4133894400}}) {
    auto manifest = parse_manifest(
        manifest_with(R"(,"sequence":18446744073709551615,"expires":")" + std::string(c.expires) + "\"", good_file()));
    ASSERT_TRUE(manifest) << manifest.error();
    EXPECT_EQ(manifest->sequence, 18446744073709551615ull);
    ASSERT_TRUE(manifest->expires) << c.expires;
    EXPECT_EQ(manifest->expires->time_since_epoch().count(), c.seconds) << c.expires;
    // to_utc_text gives back the exact input text, so the time converts in both directions without
    // loss.
    EXPECT_EQ(to_utc_text(*manifest->expires), c.expires);
  }
}

// Only the members a record lists are kept, and no value nests deeper than 16, so that a hostile manifest is
// refused after its first bytes and what it holds in ignored members costs nothing.
TEST(ManifestReading, NestingIsBoundedEvenWhereMembersAreIgnored) {
  const std::string deepest_allowed = std::string(15, '[') + std::string(15, ']');  // 16 with the manifest itself
  EXPECT_TRUE(parse_manifest(manifest_with(R"(,"extra":)" + deepest_allowed, good_file())));
  struct Case {
    const char* what;
    std::string text;
  };
  for (const Case& c : {
           // Even text that is only opening brackets, with no manifest in it, is refused for its
           // depth rather than its type. The same message comes from an ignored member, a listed
           // member and a member inside a file.
           Case{"4 MiB of [", std::string(4 << 20, '[')},
           Case{"4 MiB of {\"a\":", repeated(R"({"a":)", (4 << 20) / 5)},
           Case{"deep inside a listed member", manifest_with(R"(,"notes":)" + std::string(100, '['), good_file())},
           Case{"deep inside a file", manifest_with("", good_file() + R"(,"x":)" + repeated(R"({"a":)", 100))},
       }) {
    auto manifest = parse_manifest(c.text);
    ASSERT_FALSE(manifest) << c.what;
    EXPECT_EQ(manifest.error(), "nesting deeper than 16 levels") << c.what;
  }
}

TEST(ManifestReading, TrailingWhiteSpaceIsFine) {
  // White space after the document is allowed, unlike any other trailing text.
  EXPECT_TRUE(parse_manifest(manifest_with("", good_file()) + " \n\t\r\n"));
}

TEST(InstallStateReading, VersionIsOptionalAndNullable) {
  struct Case {
    const char* text;
    std::optional<std::string> version;
  };
  for (const Case& c : {Case{"{}", std::nullopt}, Case{R"({"version":null})", std::nullopt},
                        Case{R"({"version":"1.2.0","installedBy":"x"})", "1.2.0"}}) {
    auto state = parse_install_state(c.text);
    ASSERT_TRUE(state) << c.text;
    EXPECT_EQ(state->version, c.version) << c.text;
  }
  // A duplicate version, a numeric version, non-JSON text and trailing text are each refused here;
  // read_install_state in the locations tests turns such failures into no version.
  for (const char* bad : {R"({"version":"1","version":"2"})", R"({"version":3})", "not json", R"({"version":"1"} x)"}) {
    EXPECT_FALSE(parse_install_state(bad)) << bad;
  }
}

TEST(InstalledReleaseRecord, ReadsWhatItWrites) {
  // The cases cover quotes in the channel, which must be escaped and read back, an absent
  // sequence, an empty channel and the uint64 maximum.
  for (const InstalledRelease& release : {InstalledRelease{"live", 7}, InstalledRelease{"beta \"2\"", std::nullopt},
                                          InstalledRelease{"", 18446744073709551615ull}}) {
    auto read = parse_installed_release(to_pretty_json(release));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->channel, release.channel);
    EXPECT_EQ(read->sequence, release.sequence);
  }
  EXPECT_EQ(to_pretty_json(InstalledRelease{"live", 7}), "{\n  \"channel\": \"live\",\n  \"sequence\": 7\n}");
  // channel is required, sequence must not be negative, keys must not repeat, and an unclosed
  // object is refused.
  for (const char* bad : {"{}", R"({"channel":"live","sequence":-7})", R"({"channel":"live","channel":"beta"})",
                          R"({"channel":"live","sequence":7)"}) {
    EXPECT_FALSE(parse_installed_release(bad)) << bad;
  }
}

TEST(PageJson, StatusVariantsKeepTheirMemberNamesAndOrder) {
  // Each variant writes its kind first, in camelCase, then its own members with underscored names;
  // large integers are written out in full.
  EXPECT_EQ(to_json(PatcherStatus{state::Outdated{"1.0", "1.1", 42}}),
            R"({"state":{"kind":"outdated","local":"1.0","remote":"1.1","delta_bytes":42}})");
  EXPECT_EQ(
      to_json(PatcherStatus{state::NotInstalled{"1.1", 18446744073709551615ull, 7}}),
      R"({"state":{"kind":"notInstalled","remote":"1.1","total_bytes":18446744073709551615,"remaining_bytes":7}})");
  EXPECT_EQ(to_json(PatcherStatus{state::Installed{"1.1"}}), R"({"state":{"kind":"installed","version":"1.1"}})");
  EXPECT_EQ(to_json(PatcherStatus{state::NotReady{"backend not configured"}}),
            R"({"state":{"kind":"notReady","reason":"backend not configured"}})");
  // Quotes and newlines inside a message are escaped.
  EXPECT_EQ(to_json(PatcherStatus{state::Error{"say \"hi\"\n"}}),
            R"({"state":{"kind":"error","message":"say \"hi\"\n"}})");
}

// The two values not given in the braces default to 0 bytes per second and a null seconds_left.
TEST(PageJson, ProgressEventIsCompactWithUnderscoredMembers) {
  EXPECT_EQ(to_json(ProgressEvent{"data/pak01.pak", 10, 20, 30, 40}),
            R"({"file":"data/pak01.pak","downloaded":10,"total":20,"overall_downloaded":30,"overall_total":40,)"
            R"("bytes_per_second":0,"seconds_left":null})");
  EXPECT_EQ(to_json(ProgressEvent{"a", 1, 2, 3, 4, 5, 6}),
            R"({"file":"a","downloaded":1,"total":2,"overall_downloaded":3,"overall_total":4,)"
            R"("bytes_per_second":5,"seconds_left":6})");
}

TEST(PageJson, InvalidUtf8BecomesReplacementCharacter) {
  // Byte 0xFF is not valid UTF-8, so it becomes the three-byte replacement character and the write
  // still succeeds.
  EXPECT_EQ(to_json_string("/home/\xff/x"), "\"/home/\xEF\xBF\xBD/x\"");
}

TEST(StateFileJson, PrettyFormIsExactlyFiveParts) {
  // For InstallState the pretty writer returns a result that can fail, so it is checked before
  // being read.
  auto text = to_pretty_json(InstallState{"1.2.0"});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "{\n  \"version\": \"1.2.0\"\n}");
}

TEST(ErrorMessages, EveryVariantHasItsFixedText) {
  EXPECT_EQ(PatcherError(error::BackendNotConfigured{}).message(), "backend not configured (set API_BASE_URL)");
  EXPECT_EQ(PatcherError(error::Http{"error decoding response body"}).message(),
            "http error: error decoding response body");
  EXPECT_EQ(PatcherError(error::Io{"unknown path"}).message(), "io: unknown path");
  EXPECT_EQ(PatcherError(error::Json{"bad"}).message(), "json: bad");
  std::string disk_full = PatcherError(error::InsufficientDiskSpace{}).message();
  EXPECT_EQ(disk_full, "insufficient disk space \xE2\x80\x94 free some space and retry");
  // 50 ASCII bytes plus the three-byte em dash give 53, so the length shows the dash was kept as
  // UTF-8 and not replaced by a hyphen.
  EXPECT_EQ(disk_full.size(), 53u);
  EXPECT_EQ(PatcherError(error::ChecksumMismatch{"bin/game", "abc", "ABC"}).message(),
            "checksum mismatch on bin/game (got abc, expected ABC)");
}

TEST(ErrorMessages, CrossToThePageAsAJsonString) {
  // The message is written as a JSON string literal, not wrapped in an object.
  EXPECT_EQ(error_to_json(PatcherError(error::Io{"No such file or directory"})), R"("io: No such file or directory")");
}

}  // namespace
}  // namespace quillmere
