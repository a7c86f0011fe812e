/*
 * Builds the patcher's paths under the app data directory (install state, install lock,
 * installed-release record) and finds the install root through the install-folder settings. Each
 * reader returns nullopt on any failure, so a missing or damaged file means that nothing is
 * recorded. Each writer reports its failures as PatcherError. try_lock_installation tells a lock
 * already held elsewhere, an empty optional, apart from a real failure.
 */
#include "patcher/locations.h"

#include <cerrno>

#include "patcher/install_folder.h"

namespace quillmere {
namespace {

constexpr const char* kInstalledReleaseName = "installed-release.json";

// Every patcher file lives directly in the data directory; when that directory cannot be found,
// the failure becomes an Io error.
PatcherResult<std::filesystem::path> in_app_data_dir(const PatcherHost& host, const char* name) {
  auto directory = host.app_data_dir();
  if (!directory) return Failure{PatcherError(error::Io{directory.error()})};
  return *directory / name;
}

}  // namespace

PatcherResult<std::filesystem::path> state_path(const PatcherHost& host) {
  return in_app_data_dir(host, "install.json");
}

// The install root is wherever read_install_folder points, so it fails only when the default
// folder cannot be formed.
PatcherResult<std::filesystem::path> install_root(const PatcherHost& host) {
  auto folder = read_install_folder(host);
  if (!folder) return Failure{std::move(folder).error()};
  return std::move(folder->path);
}

PatcherResult<std::filesystem::path> install_lock_path(const PatcherHost& host) {
  return in_app_data_dir(host, "install.lock");
}

PatcherResult<std::optional<file_io::ExclusiveFileLock>> try_lock_installation(const PatcherHost& host) {
  auto path = install_lock_path(host);
  if (!path) return Failure{std::move(path).error()};
  // The lock file sits in the data directory, which may not exist yet on a first run, so it is
  // created before the lock is tried.
  if (auto created = file_io::create_directories(path->parent_path()); !created) {
    return Failure{file_io::with_disk_full_rule(created.error())};
  }
  auto lock = file_io::ExclusiveFileLock::try_acquire(*path);
  // EWOULDBLOCK means another holder has the lock: that is an ordinary answer, an empty optional,
  // not a failure.
  if (!lock && lock.error().code == EWOULDBLOCK) return std::optional<file_io::ExclusiveFileLock>{};
  if (!lock) return Failure{file_io::with_disk_full_rule(lock.error())};
  return std::optional<file_io::ExclusiveFileLock>{std::move(lock).value()};
}

std::optional<std::string> read_install_state(const PatcherHost& host) {
  auto path = state_path(host);
  if (!path) return std::nullopt;
  auto content = file_io::read_whole_file(*path);
  if (!content) return std::nullopt;
  // Text that does not parse, such as a torn write, reads as no version recorded.
  auto state = parse_install_state(*content);
  if (!state) return std::nullopt;
  return state->version;
}

PatcherResult<void> write_install_state(const PatcherHost& host, const InstallState& state) {
  auto path = state_path(host);
  if (!path) return Failure{std::move(path).error()};
  // The parent is created first, so a first write succeeds on a fresh data directory.
  if (path->has_parent_path()) {
    if (auto created = file_io::create_directories(path->parent_path()); !created) {
      return Failure{file_io::as_io_error(created.error())};
    }
  }
  auto text = to_pretty_json(state);
  // Serialisation fails before the file is opened, so an earlier state file is left as it was.
  if (!text) return Failure{PatcherError(error::Json{text.error()})};
  // Written in place, without a temporary file: a torn write reads as "no version" and the next
  // complete installation writes it again.
  auto file = file_io::OutputFile::create(*path);
  if (!file) return Failure{file_io::as_io_error(file.error())};
  if (auto written = file->write_all(*text); !written) return Failure{file_io::as_io_error(written.error())};
  if (auto closed = file->close(); !closed) return Failure{file_io::as_io_error(closed.error())};
  return {};
}

std::optional<InstalledRelease> read_installed_release(const PatcherHost& host) {
  auto path = in_app_data_dir(host, kInstalledReleaseName);
  if (!path) return std::nullopt;
  auto content = file_io::read_whole_file(*path);
  if (!content) return std::nullopt;
  auto release = parse_installed_release(*content);
  if (!release) return std::nullopt;
  return std::move(release).value();
}

PatcherResult<void> write_installed_release(const PatcherHost& host, const InstalledRelease& release) {
  auto path = in_app_data_dir(host, kInstalledReleaseName);
  if (!path) return Failure{std::move(path).error()};
  // No directory is created here, unlike in write_install_state.
  auto directory = file_io::Directory::open_beneath(path->parent_path(), {});
  if (!directory) return Failure{file_io::as_io_error(directory.error())};
  const std::string temporary = std::string(kInstalledReleaseName) + ".part";
  auto file = directory->replace_file(temporary);
  if (!file) return Failure{file_io::as_io_error(file.error())};
  auto written = file->write_all(to_pretty_json(release));
  if (written) written = file->close();
  // The rename replaces the earlier record in one step, so a reader sees either the old record or
  // the new one.
  if (written) written = directory->rename_over(temporary, kInstalledReleaseName);
  if (!written) {
    // The leftover ".part" file is removed; the earlier installed-release record stays as it was.
    directory->remove(temporary);
    return Failure{file_io::as_io_error(written.error())};
  }
  return {};
}

}  // namespace quillmere
