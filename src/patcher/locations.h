#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "patcher/file_io.h"
#include "patcher/host.h"
#include "patcher/records.h"

namespace quillmere {

PatcherResult<std::filesystem::path> state_path(const PatcherHost& host);
// The recorded install folder, else the default one under the data directory.
PatcherResult<std::filesystem::path> install_root(const PatcherHost& host);
// The file that an installation, a move or an uninstall holds locked while it runs; it is never removed, so that
// every run locks the same file.
PatcherResult<std::filesystem::path> install_lock_path(const PatcherHost& host);
// The lock on the installation, or nothing when another run, from this process or another, holds it now.
PatcherResult<std::optional<file_io::ExclusiveFileLock>> try_lock_installation(const PatcherHost& host);

// A missing, unreadable or damaged state file means that no version is recorded; it is left as it is.
std::optional<std::string> read_install_state(const PatcherHost& host);
PatcherResult<void> write_install_state(const PatcherHost& host, const InstallState& state);

// The channel and sequence of the release installed last, kept beside the state file. Missing or damaged, it holds
// nothing back: the next complete installation writes it again.
std::optional<InstalledRelease> read_installed_release(const PatcherHost& host);
// Written aside and renamed into place, so that a run cut short leaves the record of the release before.
PatcherResult<void> write_installed_release(const PatcherHost& host, const InstalledRelease& release);

}  // namespace quillmere
