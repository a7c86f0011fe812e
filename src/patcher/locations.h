#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "patcher/host.h"
#include "patcher/records.h"

namespace quillmere {

PatcherResult<std::filesystem::path> state_path(const PatcherHost& host);
PatcherResult<std::filesystem::path> install_root(const PatcherHost& host);
// The file that an installation holds locked while it runs; it is never removed, so that every run locks
// the same file.
PatcherResult<std::filesystem::path> install_lock_path(const PatcherHost& host);

// A missing, unreadable or damaged state file means that no version is recorded; it is left as it is.
std::optional<std::string> read_install_state(const PatcherHost& host);
PatcherResult<void> write_install_state(const PatcherHost& host, const InstallState& state);

}  // namespace quillmere
