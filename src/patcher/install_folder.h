#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "patcher/host.h"
#include "patcher/records.h"

namespace quillmere {

// Where the game's files are: the folder the player chose, or the one under the data directory.
struct InstallFolder {
  std::filesystem::path path;
  bool is_default = true;
};
// {"path": "/abs/folder", "is_default": true|false}
std::string to_json(const InstallFolder& folder);

// The launcher's settings file in the configuration directory. Missing, damaged or naming no absolute folder, it
// means the default folder: never an error that stops the launcher. While a renaming move is under way it names
// both folders, and the one that exists is the install.
PatcherResult<InstallFolder> read_install_folder(const PatcherHost& host);

// Records `folder` in the settings file, keeping every other member, written aside, synced and renamed into
// place so that a stop at any moment leaves the old record or the new one. `moving_to`, when given, names the
// folder a renaming move is about to put the install in.
PatcherResult<void> record_install_folder(const PatcherHost& host, const std::filesystem::path& folder,
                                          const std::optional<std::filesystem::path>& moving_to = std::nullopt);

}  // namespace quillmere
