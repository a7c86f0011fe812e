#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/data_directory.h"
#include "core/result.h"
#include "patcher/cancellation.h"
#include "patcher/free_space.h"
#include "patcher/records.h"

namespace quillmere {

// What an installation moved: bytes fetched from the content server, and bytes of files already on disk that it
// used again instead.
struct TransferCounts {
  std::uint64_t fetched_bytes = 0;
  std::uint64_t reused_bytes = 0;
};

// The event that carries a ProgressEvent to the page.
inline constexpr std::string_view kProgressEvent = "patcher:progress";

// What a patcher command needs from the program that runs it: the launcher's shell, the CLI or a test.
class PatcherHost {
 public:
  virtual ~PatcherHost() = default;

  // Empty when the build has no content server.
  virtual std::string_view api_base_url() const = 0;
  // Base64 of the Ed25519 public key that must have signed the manifest; empty when the build has none and
  // takes the manifest as served.
  virtual std::string_view manifest_public_key() const = 0;
  // The per-user application-data directory of this application, or the resolver's error text.
  virtual Result<std::filesystem::path, std::string> app_data_dir() const = 0;
  // The per-user configuration directory, where the player's chosen install folder is recorded; tests point it
  // at a folder of their own.
  virtual Result<std::filesystem::path, std::string> app_config_dir() const { return resolve_app_config_dir(); }
  // Sends an event to every page; a failed send is dropped, never reported.
  virtual void emit(std::string_view event, const std::string& payload_json) noexcept = 0;
  // Told of the bytes placed so far, many times a second during an installation; the page hears of them as
  // kProgressEvent.
  virtual void report_progress(const ProgressEvent& progress) { emit(kProgressEvent, to_json(progress)); }
  // The most an installation may download per second, all its transfers together; none when unlimited.
  virtual std::optional<std::uint64_t> download_limit() const { return std::nullopt; }
  // Told once per successful installation, before "patcher:done"; the page has no use for it.
  virtual void report_transfer(const TransferCounts&) noexcept {}
  // Bytes this user may still write where `directory` lies; nothing when the file system cannot say.
  virtual std::optional<std::uint64_t> free_space(const std::filesystem::path& directory) const {
    return probe_free_space(directory);
  }

  // Where the player asks the running installation to stop.
  virtual Cancellation& install_cancellation() noexcept { return install_cancellation_; }

 private:
  Cancellation install_cancellation_;
};

}  // namespace quillmere
