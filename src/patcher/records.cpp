#include "patcher/records.h"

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
constexpr std::string_view kManifestMembers[] = {"version", "channel", "releasedAt", "notes", "totalSize", "files"};
constexpr std::string_view kInstallStateMembers[] = {"version"};

constexpr RecordShape kChunkIndexShape{.members = kChunkIndexMembers};
constexpr RecordShape kManifestFileShape{
    .members = kManifestFileMembers,
    .record_member = "chunkIndex",
    .record_member_shape = &kChunkIndexShape,
};
constexpr RecordShape kManifestShape{
    .members = kManifestMembers,
    .list_member = "files",
    .list_element = &kManifestFileShape,
};
constexpr RecordShape kInstallStateShape{.members = kInstallStateMembers};

ordered state_to_json(const PatcherState& state) {
  struct Visitor {
    ordered operator()(const state::NotReady& s) const { return {{"kind", "notReady"}, {"reason", s.reason}}; }
    ordered operator()(const state::Installed& s) const { return {{"kind", "installed"}, {"version", s.version}}; }
    ordered operator()(const state::Outdated& s) const {
      return {{"kind", "outdated"}, {"local", s.local}, {"remote", s.remote}, {"delta_bytes", s.delta_bytes}};
    }
    ordered operator()(const state::NotInstalled& s) const {
      return {{"kind", "notInstalled"}, {"remote", s.remote}, {"total_bytes", s.total_bytes}};
    }
    ordered operator()(const state::Error& s) const { return {{"kind", "error"}, {"message", s.message}}; }
  };
  return std::visit(Visitor{}, state);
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
  };
  return std::visit(Visitor{}, variant_);
}

Result<Manifest, std::string> parse_manifest(std::string_view text) {
  auto document = strict_json::parse(text, kManifestShape);
  if (!document) return Failure{std::move(document).error()};
  try {
    RecordReader reader(*document, "");
    Manifest manifest;
    manifest.version = reader.text("version");
    manifest.channel = reader.text("channel");
    manifest.released_at = reader.text("releasedAt");
    manifest.notes = reader.optional_text("notes").value_or("");
    manifest.total_size = reader.unsigned_64("totalSize");
    const auto& files = reader.list("files");
    manifest.files.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      std::string location = "files[" + std::to_string(i) + "]";
      if (!files[i].is_object()) {
        throw ReadError{"invalid type at `" + location + "`: expected an object"};
      }
      RecordReader file(files[i], location);
      std::optional<ChunkIndexReference> chunk_index;
      if (const auto* reference = file.optional_record("chunkIndex")) {
        RecordReader member(*reference, location + ".chunkIndex");
        chunk_index = ChunkIndexReference{
            .url = member.text("url"),
            .sha256 = member.text("sha256"),
            .size = member.unsigned_64("size"),
        };
      }
      manifest.files.push_back(ManifestFile{
          .path = file.text("path"),
          .url = file.text("url"),
          .sha256 = file.text("sha256"),
          .size = file.unsigned_64("size"),
          .chunk_index = std::move(chunk_index),
      });
    }
    return manifest;
  } catch (const ReadError& error) {
    return Failure{error.description};
  }
}

Result<InstallState, std::string> parse_install_state(std::string_view text) {
  auto document = strict_json::parse(text, kInstallStateShape);
  if (!document) return Failure{std::move(document).error()};
  try {
    return InstallState{.version = RecordReader(*document, "").nullable_text("version")};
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
  });
}

std::string error_to_json(const PatcherError& error) { return to_json_string(error.message()); }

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

}  // namespace quillmere
