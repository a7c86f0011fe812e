/*
 * Moves the game's install folder to a place the player chooses, and uninstalls it, both under the
 * installation lock. A move refuses unsuitable targets and adopts a folder that already holds the
 * game. Otherwise it renames the folder when both places share a file system, or builds MoveSteps
 * that copy each file through a checked temporary name, record the new folder, then remove the old
 * files. Failures that are not already FolderRefusals become "io" refusals for the player.
 * Uninstall removes only what the current manifest names, with its temporaries and folders, then
 * the kept chunk indexes, and the state file last.
 */
#include "patcher/game_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <system_error>

#include "core/json_text.h"
#include "patcher/file_io.h"
#include "patcher/install_folder.h"
#include "patcher/locations.h"
#include "patcher/manifest.h"
#include "patcher/temporary_path.h"
#include "patcher/verify.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

// A copy on its way to its name in the new folder. Distinct from the install's own temporary files, which are
// copied like any other file.
constexpr const char* kCopySuffix = ".quillmere-moving";
constexpr std::size_t kCopyBufferBytes = 1024 * 1024;
// Progress events go out at most once per interval, except the final one.
constexpr auto kProgressInterval = std::chrono::milliseconds(250);
constexpr const char* kKeptIndexesDirectory = "chunk-indexes";

PatcherError refusal(std::string reason, std::string message) {
  return PatcherError(error::FolderRefusal{std::move(reason), std::move(message), {}, {}, {}});
}

PatcherError refusal_for(std::string reason, std::string message, const fs::path& path) {
  return PatcherError(error::FolderRefusal{std::move(reason), std::move(message), path.string(), {}, {}});
}

// What the player is told for a failure that is not one of the named refusals.
PatcherError as_refusal(PatcherError failure, const std::string& doing) {
  // A FolderRefusal passes through unchanged; any other error keeps only its message, prefixed as
  // in "Moving the game failed: ...".
  if (failure.is<error::FolderRefusal>()) return failure;
  return refusal("io", doing + " failed: " + failure.message());
}

PatcherError io_failure(const std::string& what, const file_io::IoFailure& failure) {
  return PatcherError(error::Io{what + ": " + failure.description});
}

// try_lock_installation gives an error, or an empty optional when the lock is held elsewhere,
// which becomes the busy refusal. The returned lock must be kept for the whole operation.
PatcherResult<file_io::ExclusiveFileLock> lock_for_folder_work(const PatcherHost& host) {
  auto lock = try_lock_installation(host);
  if (!lock) return Failure{std::move(lock).error()};
  if (!*lock) {
    return Failure{refusal("busy",
                           "The game is being installed, moved or uninstalled. Wait until that has "
                           "finished, then try again.")};
  }
  return std::move(**lock);
}

// Compares path components, not characters, so /games/q lies within /games but /games2 does not; a
// path equal to the folder counts as within.
bool is_within(const fs::path& path, const fs::path& folder) {
  return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

// The path as the file system resolves it, links on the way followed, so that two names for one folder compare
// equal.
fs::path resolved(const fs::path& path) {
  // weakly_canonical resolves the existing leading part and appends the rest, so a destination not
  // yet created still resolves; on error the path is only normalised lexically.
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(path, error);
  return error ? path.lexically_normal() : canonical;
}

// symlink_status looks at a link itself, so a dangling link still counts as existing.
bool exists_without_following(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// Compares device numbers. If either stat fails the answer is false, which sends the move down the
// copying path.
bool on_one_file_system(const fs::path& first, const fs::path& second) {
  struct stat first_status {
  }, second_status{};
  return ::stat(first.c_str(), &first_status) == 0 && ::stat(second.c_str(), &second_status) == 0 &&
         first_status.st_dev == second_status.st_dev;
}

// A link at `folder` is neither empty nor missing, since symlink_status sees the link rather than
// a directory; a read error also answers false.
bool is_empty_or_missing(const fs::path& folder) {
  std::error_code error;
  if (!exists_without_following(folder)) return true;
  return fs::is_directory(fs::symlink_status(folder, error)) && fs::is_empty(folder, error) && !error;
}

// The folder itself when it exists, else the closest folder above it that does.
fs::path nearest_existing(fs::path path) {
  while (!exists_without_following(path) && path.has_relative_path()) path = path.parent_path();
  // The loop stops at the root, which has no relative part, even when nothing above exists.
  return path;
}

// What a folder holds, links and anything else neither file nor folder left out: those are never followed,
// copied or removed.
struct FolderContents {
  std::vector<fs::path> directories;  // each before the ones inside it
  std::vector<fs::path> files;
  // Sum of the listed files' sizes, used for the free-space check and as the progress total.
  std::uint64_t bytes = 0;
};

// Walks without following directory links (the iterator's default) and keeps paths relative to
// `root`. Names ending in kCopySuffix are skipped, so a copy left by an interrupted move is
// neither counted nor moved. The first error, a size lookup included, stops the walk and fails the
// whole listing.
PatcherResult<FolderContents> list_folder(const fs::path& root) {
  FolderContents contents;
  std::error_code error;
  for (fs::recursive_directory_iterator entry(root, error), end; !error && entry != end; entry.increment(error)) {
    const fs::file_status status = entry->symlink_status(error);
    if (error) break;
    fs::path relative = entry->path().lexically_relative(root);
    if (fs::is_directory(status)) {
      contents.directories.push_back(std::move(relative));
    } else if (fs::is_regular_file(status) && !relative.filename().string().ends_with(kCopySuffix)) {
      contents.bytes += entry->file_size(error);
      contents.files.push_back(std::move(relative));
    }
  }
  if (error) return Failure{PatcherError(error::Io{"cannot read " + root.string() + ": " + error.message()})};
  return contents;
}

// Removes each of `files` under `root` without following any link on the way, then each of `directories` left
// empty (the deepest first), then `root` if it is empty; answers the bytes of the regular files removed.
std::uint64_t remove_beneath(const fs::path& root, const std::vector<fs::path>& files,
                             std::vector<fs::path> directories) {
  std::uint64_t removed = 0;
  for (const fs::path& file : files) {
    // Each file's folder is reopened from `root` without links; a folder that cannot be reached is
    // skipped silently.
    auto directory = file_io::Directory::open_existing_beneath(root, file.parent_path());
    if (!directory) continue;
    // The size is taken through a descriptor that refuses links, so a link at the name adds
    // nothing to the count even though remove() deletes the link itself.
    if (auto opened = directory->open_regular_file(file.filename().string())) {
      if (auto size = opened->size()) removed += *size;
    }
    directory->remove(file.filename().string());
  }
  // Descending order puts each folder before its parent, such as a/b before a, so inner folders
  // are emptied out first.
  std::sort(directories.begin(), directories.end(), std::greater<>());
  for (const fs::path& relative : directories) {
    if (auto parent = file_io::Directory::open_existing_beneath(root, relative.parent_path())) {
      parent->remove_empty_directory(relative.filename().string());
    }
  }
  ::rmdir(root.c_str());
  return removed;
}

// Throttles the move's progress events to a few a second; the last one always goes out.
class MoveProgress {
 public:
  MoveProgress(PatcherHost& host, std::uint64_t total) : host_(host), total_(total) {}

  void add(std::uint64_t bytes) {
    done_ += bytes;
    const auto now = std::chrono::steady_clock::now();
    // The first add always sends; later ones send only after the interval. Adds at 0, 100 and 300
    // ms send at 0 and 300 ms.
    if (sent_ && now - last_sent_ < kProgressInterval) return;
    send(now);
  }
  void finish() { send(std::chrono::steady_clock::now()); }

 private:
  void send(std::chrono::steady_clock::time_point now) {
    sent_ = true;
    last_sent_ = now;
    host_.emit(kMoveProgressEvent,
               to_compact_json(nlohmann::ordered_json{{"bytes_done", done_}, {"bytes_total", total_}}));
  }

  // Held by reference, so the host must outlive this object; the copy steps share it through a
  // shared_ptr.
  PatcherHost& host_;
  const std::uint64_t total_;
  std::uint64_t done_ = 0;
  bool sent_ = false;
  std::chrono::steady_clock::time_point last_sent_;
};

// Copies one file through a name of its own, syncs it, reads the copy back and compares its digest with the
// source's before it takes the file's name, so that the new folder only ever holds whole, checked files.
PatcherResult<void> copy_checked(const fs::path& from, const fs::path& to, const fs::path& relative,
                                 MoveProgress& progress) {
  const std::string name = relative.filename().string();
  const std::string copy = name + kCopySuffix;
  // Both sides are reached through Directory, so no link among `relative`'s folders is followed in
  // the source or the destination.
  auto source_directory = file_io::Directory::open_existing_beneath(from, relative.parent_path());
  if (!source_directory)
    return Failure{io_failure("cannot open " + (from / relative).string(), source_directory.error())};
  auto source = source_directory->open_regular_file(name);
  if (!source) return Failure{io_failure("cannot read " + (from / relative).string(), source.error())};
  auto target_directory = file_io::Directory::open_beneath(to, relative.parent_path());
  // Destination failures go through with_disk_full_rule, so a full disk reaches the player as
  // InsufficientDiskSpace; source failures stay Io errors.
  if (!target_directory) return Failure{file_io::with_disk_full_rule(target_directory.error())};
  // replace_file first removes any copy left from an earlier attempt.
  auto target = target_directory->replace_file(copy);
  if (!target) return Failure{file_io::with_disk_full_rule(target.error())};

  auto buffer = std::make_unique<char[]>(kCopyBufferBytes);
  Sha256 source_digest;
  std::uint64_t offset = 0;
  for (;;) {
    // Reads until read_at returns 0, hashing exactly the bytes that are written, so the digest
    // covers what the source held while it was read.
    auto count = source->read_at(offset, {buffer.get(), kCopyBufferBytes});
    if (!count) return Failure{io_failure("cannot read " + (from / relative).string(), count.error())};
    if (*count == 0) break;
    std::span<const char> bytes(buffer.get(), *count);
    source_digest.update(bytes);
    if (auto written = target->write_all(bytes); !written) {
      target_directory->remove(copy);
      return Failure{file_io::with_disk_full_rule(written.error())};
    }
    offset += *count;
    progress.add(*count);
  }
  // sync runs before close, and close only if sync succeeded; either failure removes the copy.
  auto finished = target->sync();
  if (finished) finished = target->close();
  if (!finished) {
    target_directory->remove(copy);
    return Failure{file_io::with_disk_full_rule(finished.error())};
  }

  // The copy is read back through a fresh descriptor and hashed the same way, so what the file
  // system returns is compared with what was read from the source.
  auto written_copy = target_directory->open_regular_file(copy);
  if (!written_copy) return Failure{io_failure("cannot read back " + (to / relative).string(), written_copy.error())};
  Sha256 copy_digest;
  for (std::uint64_t at = 0;;) {
    auto count = written_copy->read_at(at, {buffer.get(), kCopyBufferBytes});
    if (!count) return Failure{io_failure("cannot read back " + (to / relative).string(), count.error())};
    if (*count == 0) break;
    copy_digest.update({buffer.get(), *count});
    at += *count;
  }
  if (copy_digest.finish_hex() != source_digest.finish_hex()) {
    target_directory->remove(copy);
    return Failure{PatcherError(error::Io{"the copy of " + relative.string() + " does not match its source"})};
  }
  // Only after the digests match does the copy take its real name, replacing any file there.
  // Syncing the folder makes the rename last through a power cut.
  if (auto renamed = target_directory->rename_over(copy, name); !renamed) {
    return Failure{io_failure("cannot name " + (to / relative).string(), renamed.error())};
  }
  if (auto synced = target_directory->sync(); !synced) {
    return Failure{io_failure("cannot sync " + (to / relative.parent_path()).string(), synced.error())};
  }
  return {};
}

PatcherResult<void> sync_directory(const fs::path& path) {
  // An empty relative path makes open_existing_beneath open `path` itself, following a link there.
  auto directory = file_io::Directory::open_existing_beneath(path, {});
  if (!directory) return Failure{io_failure("cannot open " + path.string(), directory.error())};
  if (auto synced = directory->sync(); !synced)
    return Failure{io_failure("cannot sync " + path.string(), synced.error())};
  return {};
}

// Whether `folder` holds the game as an install leaves it: every entry a file or temporary file of the current
// release or a folder on the way to one, and at least one of the release's files. Without the release at hand
// nothing can be told, and the folder counts as holding other files.
bool holds_the_game(const PatcherHost& host, const fs::path& folder) {
  auto manifest = fetch_current_manifest(host);
  if (!manifest) return false;
  std::set<fs::path> game_files, temporaries, directories;
  for (const ManifestFile& file : manifest->files) {
    // Manifest paths that fail the check are left out, so a file at such a path in the folder
    // makes it count as holding other files.
    if (!is_safe_relative_path(file.path)) continue;
    const fs::path path = fs::path(file.path).lexically_normal();
    game_files.insert(path);
    temporaries.insert(temporary_path(path));
    for (fs::path above = path.parent_path(); !above.empty(); above = above.parent_path()) directories.insert(above);
  }
  bool holds_a_game_file = false;
  std::error_code error;
  // Any entry that is neither a regular file nor a folder on the way to a game file, such as a
  // link or a stray folder, answers false at once; a walk error also answers false.
  for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const fs::file_status status = entry->symlink_status(error);
    const fs::path relative = entry->path().lexically_relative(folder);
    if (fs::is_directory(status) && directories.contains(relative)) continue;
    if (!fs::is_regular_file(status)) return false;
    if (game_files.contains(relative)) holds_a_game_file = true;
    else if (!temporaries.contains(relative)) return false;
  }
  return !error && holds_a_game_file;
}

PatcherResult<MoveOutcome> move_locked(PatcherHost& host, const fs::path& destination) {
  if (!destination.is_absolute()) return Failure{refusal("invalid", "Choose a folder by its full path.")};
  const fs::path to = destination.lexically_normal();
  auto current = read_install_folder(host);
  if (!current) return Failure{std::move(current).error()};
  const fs::path from = current->path;

  // Both sides are resolved so that a link or .. cannot hide that the destination is the current
  // folder or inside it, such as /games/q/sub when the game is in /games/q.
  if (is_within(resolved(to), resolved(from))) {
    return Failure{refusal("same_folder",
                           "The game is already in this folder, or the folder lies inside the game's. Choose a "
                           "folder outside " +
                               from.string() + ".")};
  }
  // A non-empty destination is adopted only when it holds the game alone: the record is pointed at
  // it and nothing is moved.
  if (!is_empty_or_missing(to)) {
    if (holds_the_game(host, to)) {
      if (auto recorded = record_install_folder(host, to); !recorded) return Failure{std::move(recorded).error()};
      return MoveOutcome{to, true};
    }
    return Failure{refusal_for("not_empty",
                               "The folder " + to.string() +
                                   " holds other files. Choose an empty folder, or one "
                                   "that holds the game.",
                               to)};
  }
  // Tested on the closest existing folder, since a missing destination is created from there.
  if (::access(nearest_existing(to).c_str(), W_OK | X_OK) != 0) {
    return Failure{refusal_for("not_writable",
                               "The folder " + to.string() +
                                   " cannot be written to. Choose a folder you may "
                                   "write to.",
                               to)};
  }

  // With nothing in the current folder there is nothing to move, so the destination is only
  // created and recorded.
  if (is_empty_or_missing(from)) {
    if (auto created = file_io::create_directories(to); !created) {
      return Failure{io_failure("cannot create " + to.string(), created.error())};
    }
    if (auto recorded = record_install_folder(host, to); !recorded) return Failure{std::move(recorded).error()};
    return MoveOutcome{to, false};
  }

  // Runs the steps in order and stops at the first failure, leaving the rest undone.
  auto run = [](const std::vector<MoveStep>& steps) -> PatcherResult<void> {
    for (const MoveStep& step : steps) {
      if (auto done = step.run(); !done) return Failure{std::move(done).error()};
    }
    return {};
  };
  // On one file system a single rename moves everything.
  if (on_one_file_system(from, nearest_existing(to))) {
    auto renamed = run(renaming_move_steps(host, from, to));
    if (!renamed) {
      // The rename did not happen: the record goes back to naming the folder the game is still in.
      if (exists_without_following(from)) (void)record_install_folder(host, from);
      return Failure{std::move(renamed).error()};
    }
    return MoveOutcome{to, false};
  }
  auto copying = copying_move_steps(host, from, to);
  if (!copying) return Failure{std::move(copying).error()};
  if (auto copied = run(*copying); !copied) {
    // Stopped before the switch: what was copied is of no use, and the game stays where it was.
    if (auto recorded = read_install_folder(host); recorded && recorded->path == from) {
      // Removal goes by the source's listing, so files in the destination that the source does not
      // list are left alone.
      if (auto listed = list_folder(from)) remove_beneath(to, listed->files, listed->directories);
    }
    return Failure{std::move(copied).error()};
  }
  return MoveOutcome{to, false};
}

}  // namespace

// "moved" is always true; "adopted" tells whether an existing copy was taken over instead.
std::string to_json(const MoveOutcome& outcome) {
  return to_compact_json(
      nlohmann::ordered_json{{"moved", true}, {"path", outcome.path.string()}, {"adopted", outcome.adopted}});
}

// The record names both folders while the rename happens, and only the new one once the rename and
// both syncs are done. The steps capture `host` by reference, so it must outlive them.
std::vector<MoveStep> renaming_move_steps(const PatcherHost& host, const fs::path& from, const fs::path& to) {
  return {
      {"name both folders", [&host, from, to] { return record_install_folder(host, from, to); }},
      {"rename the folder",
       [from, to]() -> PatcherResult<void> {
         // Only the parent is created, since rename needs `to` itself to be absent or an empty
         // directory.
         if (auto created = file_io::create_directories(to.parent_path()); !created) {
           return Failure{io_failure("cannot create " + to.parent_path().string(), created.error())};
         }
         // An empty folder the player chose is replaced by the install in the same rename.
         if (::rename(from.c_str(), to.c_str()) != 0) {
           return Failure{io_failure("cannot rename " + from.string(), file_io::from_errno(errno))};
         }
         // Both parents are synced because the rename changes an entry in each.
         if (auto synced = sync_directory(to.parent_path()); !synced) return synced;
         return sync_directory(from.parent_path());
       }},
      {"name the new folder", [&host, to] { return record_install_folder(host, to); }},
  };
}

// Free space is checked before any step is built, and the check is skipped when the host cannot
// tell. The steps share one listing and one progress object through shared_ptr, since each may run
// after this returns. They create the folders, copy each file checked, switch the record, then
// remove each old file and the old folders. The record switch separates the steps that can be
// abandoned from those that finish the move.
PatcherResult<std::vector<MoveStep>> copying_move_steps(PatcherHost& host, const fs::path& from, const fs::path& to) {
  auto contents = list_folder(from);
  if (!contents) return Failure{std::move(contents).error()};
  // With 5 GB to copy and 4 GB free, the move is refused as no_space, with both counts attached.
  if (auto free = host.free_space(nearest_existing(to)); free && contents->bytes > *free) {
    return Failure{PatcherError(error::FolderRefusal{
        "no_space",
        "The game needs " + std::to_string(contents->bytes) + " bytes in " + to.string() + " and only " +
            std::to_string(*free) + " are free. Free some space there or choose another disk.",
        {},
        contents->bytes,
        *free})};
  }
  auto shared = std::make_shared<FolderContents>(std::move(contents).value());
  auto progress = std::make_shared<MoveProgress>(host, shared->bytes);

  std::vector<MoveStep> steps;
  steps.push_back({"create the folders", [to, shared]() -> PatcherResult<void> {
                     if (auto created = file_io::create_directories(to); !created) {
                       return Failure{io_failure("cannot create " + to.string(), created.error())};
                     }
                     // open_beneath creates each listed folder, parents listed first, so even
                     // empty folders are reproduced.
                     for (const fs::path& directory : shared->directories) {
                       if (auto made = file_io::Directory::open_beneath(to, directory); !made) {
                         return Failure{file_io::with_disk_full_rule(made.error())};
                       }
                     }
                     // Syncing the parent makes the new top folder's own entry last.
                     return sync_directory(to.parent_path());
                   }});
  for (const fs::path& file : shared->files) {
    steps.push_back(
        {"copy " + file.string(), [from, to, file, progress] { return copy_checked(from, to, file, *progress); }});
  }
  steps.push_back({"name the new folder", [&host, to, progress]() -> PatcherResult<void> {
                     // The final progress event goes out before the record switches to the new
                     // folder.
                     progress->finish();
                     return record_install_folder(host, to);
                   }});
  for (const fs::path& file : shared->files) {
    // Each old file is removed in a step of its own with its result ignored, so a file that cannot
    // be removed never fails the move.
    steps.push_back({"remove the old " + file.string(), [from, file]() -> PatcherResult<void> {
                       remove_beneath(from, {file}, {});
                       return {};
                     }});
  }
  steps.push_back({"remove the old folders", [from, shared]() -> PatcherResult<void> {
                     remove_beneath(from, {}, shared->directories);
                     return {};
                   }});
  return steps;
}

// The lock is held until return, across the whole move; every failure reaches the caller as a
// FolderRefusal.
PatcherResult<MoveOutcome> patcher_move(PatcherHost& host, const fs::path& destination) {
  auto lock = lock_for_folder_work(host);
  if (!lock) return Failure{as_refusal(std::move(lock).error(), "Moving the game")};
  auto moved = move_locked(host, destination);
  if (!moved) return Failure{as_refusal(std::move(moved).error(), "Moving the game")};
  return moved;
}

PatcherResult<std::uint64_t> patcher_uninstall(PatcherHost& host) {
  // The lock lives in the lambda's scope, so it is released before a failure is turned into a
  // refusal.
  auto uninstall = [&host]() -> PatcherResult<std::uint64_t> {
    auto lock = lock_for_folder_work(host);
    if (!lock) return Failure{std::move(lock).error()};
    auto root = install_root(host);
    if (!root) return Failure{std::move(root).error()};
    auto state = state_path(host);
    if (!state) return Failure{std::move(state).error()};
    // Refused only when the install folder holds nothing and no state file exists.
    if (is_empty_or_missing(*root) && !exists_without_following(*state)) {
      return Failure{refusal("not_installed", "The game is not installed: there is nothing to uninstall.")};
    }
    auto manifest = fetch_current_manifest(host);
    // Without the current manifest nothing is removed, since only the files it names are removed.
    if (!manifest) {
      return Failure{refusal("io",
                             "The launcher cannot tell which files are the game's without the current "
                             "release (" +
                                 manifest.error().message() + "). Connect and try again.")};
    }
    // Each manifest file and its temporary name are listed, with every folder above them; files
    // the manifest does not name stay, and so do the folders holding them.
    std::vector<fs::path> files, directories;
    for (const ManifestFile& file : manifest->files) {
      if (!is_safe_relative_path(file.path)) continue;
      const fs::path path = fs::path(file.path).lexically_normal();
      files.push_back(path);
      files.push_back(temporary_path(path));
      for (fs::path above = path.parent_path(); !above.empty(); above = above.parent_path()) {
        directories.push_back(above);
      }
    }
    // Sorted and deduplicated here; remove_beneath sorts again, deepest first.
    std::sort(directories.begin(), directories.end());
    directories.erase(std::unique(directories.begin(), directories.end()), directories.end());
    // The count covers only the regular files actually removed, not links or temporaries that were
    // missing.
    const std::uint64_t removed = remove_beneath(*root, files, directories);

    auto data = host.app_data_dir();
    if (!data) return Failure{PatcherError(error::Io{data.error()})};
    std::vector<fs::path> kept_indexes;
    std::error_code error;
    const fs::path kept = *data / kKeptIndexesDirectory;
    // Every entry of the kept index folder is removed by name; a link at the folder itself is left
    // alone, since symlink_status does not see it as a directory.
    if (fs::is_directory(fs::symlink_status(kept, error))) {
      for (const auto& entry : fs::directory_iterator(kept, error)) kept_indexes.push_back(entry.path().filename());
    }
    remove_beneath(kept, kept_indexes, {});
    // Last, so that an uninstall stopped half-way still reads as an install to finish or to uninstall again.
    if (::unlink(state->c_str()) != 0 && errno != ENOENT) {
      return Failure{io_failure("cannot remove " + state->string(), file_io::from_errno(errno))};
    }
    return removed;
  };
  auto removed = uninstall();
  if (!removed) return Failure{as_refusal(std::move(removed).error(), "Uninstalling the game")};
  return removed;
}

}  // namespace quillmere
