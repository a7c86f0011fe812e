/*
 * Keeps the player's chosen install folder in the settings JSON of the configuration directory,
 * with the "client" folder under the data directory as the default. read_install_folder treats a
 * missing or unusable record as the default, and it follows a recorded move target once the
 * recorded folder is gone. record_install_folder rewrites the whole settings object through a
 * ".part" file. That file is synced, closed and renamed over the settings file, and then the
 * directory is synced. Both functions go through read_settings, so a damaged file counts as empty
 * settings, not as an error.
 */
#include "patcher/install_folder.h"

#include <system_error>

#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "patcher/file_io.h"

namespace quillmere {
namespace {

constexpr const char* kSettingsName = "settings.json";
constexpr const char* kInstallFolderMember = "install_folder";
constexpr const char* kMovingToMember = "install_folder_moving_to";

// A data directory that cannot be found is the only failure read_install_folder passes on; every
// settings problem falls back to this folder.
PatcherResult<std::filesystem::path> default_folder(const PatcherHost& host) {
  auto data = host.app_data_dir();
  if (!data) return Failure{PatcherError(error::Io{data.error()})};
  return *data / "client";
}

// The settings as an object; anything else (no file, broken JSON, another kind of value) is an empty one.
nlohmann::json read_settings(const std::filesystem::path& config_dir) {
  auto text = file_io::read_whole_file(config_dir / kSettingsName);
  if (!text) return nlohmann::json::object();
  // Parsing with exceptions off turns broken text into a discarded value, which is not an object,
  // so the next check turns it into {}.
  auto settings = nlohmann::json::parse(*text, nullptr, false);
  if (!settings.is_object()) return nlohmann::json::object();
  return settings;
}

// Only a string holding an absolute path counts as recorded, normalised so that "/games/x/../q"
// becomes "/games/q"; a relative path or another kind of value is treated as absent.
std::optional<std::filesystem::path> absolute_member(const nlohmann::json& settings, const char* name) {
  auto member = settings.find(name);
  if (member == settings.end() || !member->is_string()) return std::nullopt;
  std::filesystem::path path(member->get<std::string>());
  if (!path.is_absolute()) return std::nullopt;
  return path.lexically_normal();
}

// Any error leaves a status that exists() reads as false, so a folder that cannot be checked
// counts as gone; symlink_status counts a dangling link as present.
bool path_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

std::string to_json(const InstallFolder& folder) {
  return to_compact_json(nlohmann::ordered_json{{"path", folder.path.string()}, {"is_default", folder.is_default}});
}

PatcherResult<InstallFolder> read_install_folder(const PatcherHost& host) {
  auto fallback = default_folder(host);
  if (!fallback) return Failure{std::move(fallback).error()};
  auto config_dir = host.app_config_dir();
  if (!config_dir) return InstallFolder{*fallback, true};
  const nlohmann::json settings = read_settings(*config_dir);
  auto recorded = absolute_member(settings, kInstallFolderMember);
  if (!recorded) return InstallFolder{*fallback, true};
  // A rename moves the whole folder at once: once the old name is gone, the install is under the new one.
  if (auto moving_to = absolute_member(settings, kMovingToMember); moving_to && !path_exists(*recorded)) {
    recorded = moving_to;
  }
  // Both sides are normalised, so a record naming the default folder, such as "/data/./client"
  // against "/data/client", still reports is_default.
  return InstallFolder{*recorded, *recorded == fallback->lexically_normal()};
}

PatcherResult<void> record_install_folder(const PatcherHost& host, const std::filesystem::path& folder,
                                          const std::optional<std::filesystem::path>& moving_to) {
  auto config_dir = host.app_config_dir();
  if (!config_dir) return Failure{PatcherError(error::Io{config_dir.error()})};
  nlohmann::json settings = read_settings(*config_dir);
  // Members read from a well-formed file are kept; a damaged file is replaced by an object holding
  // only these members.
  settings[kInstallFolderMember] = folder.string();
  // Without a target the old one is erased, so a finished move leaves no stale destination for
  // read_install_folder to follow.
  if (moving_to) settings[kMovingToMember] = moving_to->string();
  else settings.erase(kMovingToMember);

  if (auto created = file_io::create_directories(*config_dir); !created) {
    return Failure{file_io::with_disk_full_rule(created.error())};
  }
  auto directory = file_io::Directory::open_beneath(*config_dir, {});
  if (!directory) return Failure{file_io::with_disk_full_rule(directory.error())};
  const std::string temporary = std::string(kSettingsName) + ".part";
  auto file = directory->replace_file(temporary);
  if (!file) return Failure{file_io::with_disk_full_rule(file.error())};
  // The replace handler writes invalid UTF-8 in a path as U+FFFD instead of throwing.
  auto written = file->write_all(settings.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
  // The data is synced before the rename, so the name never points at a file whose contents are
  // not yet on disk.
  if (written) written = file->sync();
  if (written) written = file->close();
  if (written) written = directory->rename_over(temporary, kSettingsName);
  if (!written) {
    // Only the temporary file is removed; settings.json still holds the previous record.
    directory->remove(temporary);
    return Failure{file_io::with_disk_full_rule(written.error())};
  }
  // This makes the rename itself durable; a failure here is reported even though the new file may
  // already be in place.
  if (auto synced = directory->sync(); !synced) return Failure{file_io::as_io_error(synced.error())};
  return {};
}

}  // namespace quillmere
