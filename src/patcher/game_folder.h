#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "patcher/host.h"
#include "patcher/records.h"

namespace quillmere {

// Sent while a move copies the game: {"bytes_done": N, "bytes_total": M}, a few times a second at most and once
// at the end.
inline constexpr std::string_view kMoveProgressEvent = "patcher:move_progress";

struct MoveOutcome {
  std::filesystem::path path;
  // The chosen folder already held the game, which is now used as it is.
  bool adopted = false;
};
// {"moved": true, "path": "/abs/new", "adopted": false|true}
std::string to_json(const MoveOutcome& outcome);

// One step of a move. The install is complete and recorded between any two steps, so a move stopped after any of
// them (killed, or the machine going down) still leaves one working install.
struct MoveStep {
  std::string what;
  std::function<PatcherResult<void>()> run;
};

// Moving by renaming the folder, on one file system: the settings file first names both folders (the one that
// exists is the install), then the rename puts the whole install in place at once, then only the new one is named.
std::vector<MoveStep> renaming_move_steps(const PatcherHost& host, const std::filesystem::path& from,
                                          const std::filesystem::path& to);

// Moving by copying, to another file system: every file is copied, synced and checked against its source's
// digest, the settings file switches to the copy in one atomic write, and only then is the old copy removed.
// Refused with "no_space" when what `from` holds does not fit where `to` lies.
PatcherResult<std::vector<MoveStep>> copying_move_steps(PatcherHost& host, const std::filesystem::path& from,
                                                        const std::filesystem::path& to);

// Moves the game into `destination`, an empty or missing folder, or takes the game already there as it is
// (every entry in it a file, temporary file or folder of the current release, with at least one file), and
// records the folder. With nothing installed, only the folder is recorded. Refused (error::FolderRefusal) while
// an installation, a move or an uninstall runs, and for a folder that is the install's own or lies in it, holds
// other files, cannot be written to or lacks the space. Every failure is a FolderRefusal, "io" for the rest.
PatcherResult<MoveOutcome> patcher_move(PatcherHost& host, const std::filesystem::path& destination);

// Removes the game's files (those of the current release and their temporary files), the state file and the kept
// chunk indexes, then every folder of the game left empty and the install folder if it is empty; nothing through a
// symbolic link and nothing else. Refused as patcher_move() is, and with "not_installed" when nothing is there.
// Answers the bytes of the files removed.
PatcherResult<std::uint64_t> patcher_uninstall(PatcherHost& host);

}  // namespace quillmere
