#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "patcher/host.h"
#include "patcher/records.h"

namespace quillmere {

// Sent before an installation is refused for want of space: what it would write and what is free.
inline constexpr std::string_view kDiskSpaceEvent = "patcher:disk_space";
struct DiskSpaceShortfall {
  std::uint64_t needed_bytes = 0;
  std::uint64_t free_bytes = 0;
};
std::string to_json(const DiskSpaceShortfall& shortfall);

// How an installation that did not fail ended: every file in place and the version recorded, or stopped by the
// player with `kept_bytes` of this release on disk (files placed and temporary files a later run continues).
struct Completed {};
struct Cancelled {
  std::uint64_t kept_bytes = 0;
};
using InstallOutcome = std::variant<Completed, Cancelled>;
// JSON null for a completed installation, {"cancelled":true,"kept_bytes":N} for a cancelled one.
std::string to_json(const InstallOutcome& outcome);

// What installing `changed` into `install_root` would still write: their sizes in all, less what their temporary
// files already hold and a later request continues from.
std::uint64_t bytes_to_write(const std::filesystem::path& install_root,
                             std::span<const std::reference_wrapper<const ManifestFile>> changed);

// Downloads every changed file through its temporary file, verifies it, moves it into place, then
// records the manifest's version. Reports progress per received piece and sends "patcher:done" last.
// One run at a time per data directory: a second one, from any process, fails at once. Refused before any file
// request when the files to write do not fit in the free space. A request on the host's install_cancellation()
// stops the run within a second, keeping what is placed and the temporary files, and records no version.
PatcherResult<InstallOutcome> patcher_install(PatcherHost& host);

}  // namespace quillmere
