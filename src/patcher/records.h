#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json_text.h"
#include "core/result.h"

namespace quillmere {

// Where a file's chunk index is published, and what the manifest vouches it holds.
struct ChunkIndexReference {
  std::string url;
  std::string sha256;
  std::uint64_t size = 0;
};

struct ManifestFile {
  std::string path;
  std::string url;
  std::string sha256;
  std::uint64_t size = 0;
  // Optional member "chunkIndex": launchers that do not read it download the whole file.
  std::optional<ChunkIndexReference> chunk_index;
};

struct Manifest {
  std::string version;
  std::string channel;
  std::string released_at;
  std::string notes;
  std::uint64_t total_size = 0;
  std::vector<ManifestFile> files;
  // Signed by the release tool so that a mirror cannot bring back an older release or hold one back for ever:
  // releases count up by "sequence", and a manifest is good until "expires" (UTC, "YYYY-MM-DDTHH:MM:SSZ").
  // Both are optional for unsigned releases, whose older readers ignore them.
  std::optional<std::uint64_t> sequence;
  std::optional<std::chrono::sys_seconds> expires;
};

struct InstallState {
  std::optional<std::string> version;
};

// What the patcher keeps of the release installed last, beside the state file: a manifest of another channel or
// of a lower sequence is refused.
struct InstalledRelease {
  std::string channel;
  std::optional<std::uint64_t> sequence;
};

namespace state {
struct NotReady {
  std::string reason;
};
struct Installed {
  std::string version;
};
struct Outdated {
  std::string local;
  std::string remote;
  std::uint64_t delta_bytes = 0;
};
struct NotInstalled {
  std::string remote;
  std::uint64_t total_bytes = 0;
  // What an installation would still fetch: less than the release when an earlier run placed files or left
  // temporary files that it continues from.
  std::uint64_t remaining_bytes = 0;
};
struct Error {
  std::string message;
};
}  // namespace state

using PatcherState =
    std::variant<state::NotReady, state::Installed, state::Outdated, state::NotInstalled, state::Error>;

struct PatcherStatus {
  PatcherState state;
};

struct ProgressEvent {
  std::string file;
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
  std::uint64_t overall_downloaded = 0;
  std::uint64_t overall_total = 0;
  // Over the last few seconds; 0 until there is enough to tell.
  std::uint64_t bytes_per_second = 0;
  // At that speed, for what is left of `overall_total`; empty while unknown.
  std::optional<std::uint64_t> seconds_left;
};

namespace error {
struct BackendNotConfigured {};
struct Http {
  std::string description;
};
struct Io {
  std::string description;
};
struct InsufficientDiskSpace {};
struct ChecksumMismatch {
  std::string path;
  std::string computed;
  std::string expected;
};
struct Json {
  std::string description;
};
// A move or an uninstall that was not done, with the reason the page words in the player's language, the
// English sentence saying what to do, and the figures behind it.
struct FolderRefusal {
  std::string reason;  // "busy", "not_empty", "same_folder", "no_space", "not_writable", "not_installed",
                       // "invalid" or "io"
  std::string message;
  std::optional<std::string> path;
  std::optional<std::uint64_t> needed_bytes;
  std::optional<std::uint64_t> free_bytes;
};
}  // namespace error

// The one error type of every patcher operation; its message is all the page ever sees.
class PatcherError {
 public:
  using Variant = std::variant<error::BackendNotConfigured, error::Http, error::Io, error::InsufficientDiskSpace,
                               error::ChecksumMismatch, error::Json, error::FolderRefusal>;

  PatcherError(Variant variant) : variant_(std::move(variant)) {}

  const Variant& variant() const { return variant_; }
  template <class V>
  bool is() const {
    return std::holds_alternative<V>(variant_);
  }
  std::string message() const;

 private:
  Variant variant_;
};

template <class T>
using PatcherResult = Result<T, PatcherError>;

// Strict readers: unknown members are ignored; duplicates, missing or mistyped members and trailing
// garbage fail with a description of what is wrong.
Result<Manifest, std::string> parse_manifest(std::string_view text);
Result<InstallState, std::string> parse_install_state(std::string_view text);
Result<InstalledRelease, std::string> parse_installed_release(std::string_view text);

// Compact JSON towards the page.
std::string to_json(const PatcherStatus& status);
std::string to_json(const ProgressEvent& event);
// A folder refusal is the object {"reason":..., "message":..., ...}; every other error its message as a string.
std::string error_to_json(const PatcherError& error);

// The state file's pretty form: two blanks of indentation, no final line feed.
Result<std::string, std::string> to_pretty_json(const InstallState& state);
std::string to_pretty_json(const InstalledRelease& release);

// The form "expires" takes in a manifest.
std::string to_utc_text(std::chrono::sys_seconds time);

}  // namespace quillmere
