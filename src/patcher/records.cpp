/*
 * Turns the patcher's JSON texts into records and records back into JSON. Reading goes through
 * strict_json with a RecordShape for each record: the manifest shape nests the chunk index shape
 * in each element of its file list, and parse_manifest reads each list element into a ManifestFile
 * as it arrives. A RecordReader throws ReadError for a missing or mistyped member, and each parser
 * turns that into a failure string. Status, progress and errors leave as compact JSON for the
 * page, and the install records leave in pretty form. Manifest expiry times are read and written
 * in one fixed UTC form.
 */
#include "patcher/records.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "patcher/strict_json.h"

namespace quillmere {
namespace {

using ordered = nlohmann::ordered_json;
using strict_json::ReadError;
using strict_json::RecordReader;
using strict_json::RecordShape;

constexpr std::string_view kChunkIndexMembers[] = {"url", "sha256", "size"};
constexpr std::string_view kManifestFileMembers[] = {"path", "url", "sha256", "size", "chunkIndex"};
constexpr std::string_view kManifestMembers[] = {"version", "channel", "releasedAt", "sequence",
                                                 "expires", "notes",   "totalSize",  "files"};
constexpr std::string_view kInstallStateMembers[] = {"version"};
constexpr std::string_view kInstalledReleaseMembers[] = {"channel", "sequence"};

constexpr RecordShape kChunkIndexShape{.members = kChunkIndexMembers};
// A file's optional "chunkIndex" object is checked against its own shape, which allows only the
// chunk index members.
constexpr RecordShape kManifestFileShape{
    .members = kManifestFileMembers,
    .record_member = "chunkIndex",
    .record_member_shape = &kChunkIndexShape,
};
// "files" is the one list member, so its elements are handed one at a time to the callback in
// parse_manifest and not kept in the document.
constexpr RecordShape kManifestShape{
    .members = kManifestMembers,
    .list_member = "files",
    .list_element = &kManifestFileShape,
};
constexpr RecordShape kInstallStateShape{.members = kInstallStateMembers};
constexpr RecordShape kInstalledReleaseShape{.members = kInstalledReleaseMembers};

// Only the one form the release tool writes, so that one text always stands for one time.
std::optional<std::chrono::sys_seconds> parse_utc_text(std::string_view text) {
  // A 'd' needs a digit at that position, and every other character must match exactly. So a sign,
  // a fraction or a zone offset fails the pattern, as does a time that is one character short.
  constexpr std::string_view kPattern = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != kPattern.size()) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (kPattern[i] == 'd' ? !digit : text[i] != kPattern[i]) return std::nullopt;
  }
  // Every position read here has passed the digit check, so the value cannot go negative or
  // overflow: four digits give at most 9999.
  auto number = [text](std::size_t at, std::size_t length) {
    int value = 0;
    for (char c : text.substr(at, length)) value = value * 10 + (c - '0');
    return value;
  };
  using namespace std::chrono;
  const year_month_day date{year{number(0, 4)}, month{static_cast<unsigned>(number(5, 2))},
                            day{static_cast<unsigned>(number(8, 2))}};
  const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  // A 30th of February fits the pattern but fails date.ok(). A 60th second is refused as well.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return sys_days{date} + hours{hour} + minutes{minute} + seconds{second};
}

// Each state becomes an object whose "kind" names its alternative. ordered_json keeps the members
// in the order written here, so the page always sees "kind" first.
ordered state_to_json(const PatcherState& state) {
  struct Visitor {
    ordered operator()(const state::NotReady& s) const { return {{"kind", "notReady"}, {"reason", s.reason}}; }
    ordered operator()(const state::Installed& s) const { return {{"kind", "installed"}, {"version", s.version}}; }
    ordered operator()(const state::Outdated& s) const {
      return {{"kind", "outdated"}, {"local", s.local}, {"remote", s.remote}, {"delta_bytes", s.delta_bytes}};
    }
    ordered operator()(const state::NotInstalled& s) const {
      return {{"kind", "notInstalled"},
              {"remote", s.remote},
              {"total_bytes", s.total_bytes},
              {"remaining_bytes", s.remaining_bytes}};
    }
    ordered operator()(const state::Error& s) const { return {{"kind", "error"}, {"message", s.message}}; }
  };
  return std::visit(Visitor{}, state);
}

// The index gives errors a location such as "files[3].size", so a broken entry is named exactly.
ManifestFile read_manifest_file(const nlohmann::json& element, std::size_t index) {
  std::string location = "files[" + std::to_string(index) + "]";
  RecordReader file(element, location);
  std::optional<ChunkIndexReference> chunk_index;
  if (const auto* reference = file.optional_record("chunkIndex")) {
    RecordReader member(*reference, location + ".chunkIndex");
    chunk_index = ChunkIndexReference{
        .url = member.text("url"),
        .sha256 = member.text("sha256"),
        .size = member.unsigned_64("size"),
    };
  }
  // The members of a braced initializer are evaluated in order, so a missing "path" is reported
  // before a missing "url".
  return ManifestFile{
      .path = file.text("path"),
      .url = file.text("url"),
      .sha256 = file.text("sha256"),
      .size = file.unsigned_64("size"),
      .chunk_index = std::move(chunk_index),
  };
}

}  // namespace

std::string PatcherError::message() const {
  struct Visitor {
    std::string operator()(const error::BackendNotConfigured&) const {
      return "backend not configured (set API_BASE_URL)";
    }
    std::string operator()(const error::Http& e) const { return "http error: " + e.description; }
    std::string operator()(const error::Io& e) const { return "io: " + e.description; }
    std::string operator()(const error::InsufficientDiskSpace&) const {
      return "insufficient disk space \u2014 free some space and retry";
    }
    std::string operator()(const error::ChecksumMismatch& e) const {
      return "checksum mismatch on " + e.path + " (got " + e.computed + ", expected " + e.expected + ")";
    }
    std::string operator()(const error::Json& e) const { return "json: " + e.description; }
    std::string operator()(const error::FolderRefusal& e) const { return e.message; }
  };
  return std::visit(Visitor{}, variant_);
}

Result<Manifest, std::string> parse_manifest(std::string_view text) {
  Manifest manifest;
  // Each file becomes a ManifestFile as soon as it is read, so that a manifest never stands in memory twice and a
  // list of broken entries is refused at the first.
  auto document =
      strict_json::parse(text, kManifestShape, [&manifest](const nlohmann::json& element, std::size_t index) {
        manifest.files.push_back(read_manifest_file(element, index));
      });
  if (!document) return Failure{std::move(document).error()};
  try {
    // An empty location names the top-level object in error descriptions.
    RecordReader reader(*document, "");
    manifest.version = reader.text("version");
    manifest.channel = reader.text("channel");
    manifest.released_at = reader.text("releasedAt");
    manifest.notes = reader.optional_text("notes").value_or("");
    manifest.total_size = reader.unsigned_64("totalSize");
    manifest.sequence = reader.optional_unsigned_64("sequence");
    if (auto expires = reader.optional_text("expires")) {
      manifest.expires = parse_utc_text(*expires);
      // A present "expires" in any other form refuses the whole manifest, through the catch below.
      // It is never read as having no expiry.
      if (!manifest.expires) {
        throw ReadError{"invalid time at `expires`: expected YYYY-MM-DDTHH:MM:SSZ, found " + to_json_string(*expires)};
      }
    }
    reader.list("files");  // its elements were taken as they came
    return manifest;
  } catch (const ReadError& error) {
    return Failure{error.description};
  }
}

Result<InstallState, std::string> parse_install_state(std::string_view text) {
  auto document = strict_json::parse(text, kInstallStateShape);
  if (!document) return Failure{std::move(document).error()};
  try {
    // "version" may be null. to_pretty_json writes null when no version is recorded, so reading
    // back gives an empty optional.
    return InstallState{.version = RecordReader(*document, "").nullable_text("version")};
  } catch (const ReadError& error) {
    return Failure{error.description};
  }
}

Result<InstalledRelease, std::string> parse_installed_release(std::string_view text) {
  auto document = strict_json::parse(text, kInstalledReleaseShape);
  if (!document) return Failure{std::move(document).error()};
  try {
    RecordReader reader(*document, "");
    // With no "sequence", check_manifest_is_current skips the older-release test for this record
    // but still checks the channel.
    return InstalledRelease{.channel = reader.text("channel"), .sequence = reader.optional_unsigned_64("sequence")};
  } catch (const ReadError& error) {
    return Failure{error.description};
  }
}

std::string to_json(const PatcherStatus& status) {
  return to_compact_json(ordered{{"state", state_to_json(status.state)}});
}

std::string to_json(const ProgressEvent& event) {
  return to_compact_json(ordered{
      {"file", event.file},
      {"downloaded", event.downloaded},
      {"total", event.total},
      {"overall_downloaded", event.overall_downloaded},
      {"overall_total", event.overall_total},
      {"bytes_per_second", event.bytes_per_second},
      {"seconds_left", event.seconds_left ? ordered(*event.seconds_left) : ordered(nullptr)},
  });
}

std::string error_to_json(const PatcherError& error) {
  // Only a folder refusal becomes an object. Members whose optional is empty are left out rather
  // than written as null.
  const auto* refusal = std::get_if<error::FolderRefusal>(&error.variant());
  if (!refusal) return to_json_string(error.message());
  ordered object{{"reason", refusal->reason}, {"message", refusal->message}};
  if (refusal->path) object["path"] = *refusal->path;
  if (refusal->needed_bytes) object["needed_bytes"] = *refusal->needed_bytes;
  if (refusal->free_bytes) object["free_bytes"] = *refusal->free_bytes;
  return to_compact_json(object);
}

// The version text is written as it was read. dump() throws on text that is not valid UTF-8, and
// that throw comes back here as a failure.
Result<std::string, std::string> to_pretty_json(const InstallState& state) {
  ordered document = ordered::object();
  if (state.version) document["version"] = *state.version;
  else document["version"] = nullptr;
  try {
    return document.dump(2);
  } catch (const ordered::exception& error) {
    return Failure{std::string(error.what())};
  }
}

std::string to_pretty_json(const InstalledRelease& release) {
  ordered document{{"channel", release.channel}};
  if (release.sequence) document["sequence"] = *release.sequence;
  // The channel is the manifest's own text, checked as UTF-8 when it was read.
  return document.dump(2);
}

// floor<days> takes the whole day of the time, and hh_mm_ss splits the remaining seconds. The text
// has the one form parse_utc_text accepts, so for four-digit years reading it back gives the same
// second.
std::string to_utc_text(std::chrono::sys_seconds time) {
  using namespace std::chrono;
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{time - day};
  // The largest text for a four-digit year is 20 characters plus the terminator, well inside 32.
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

}  // namespace quillmere
