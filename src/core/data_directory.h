#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"

namespace quillmere {

// The per-user data directory on Linux: $XDG_DATA_HOME, else $HOME/.local/share, joined with the
// application identifier. Fails with "unknown path" when neither gives an absolute directory.
Result<std::filesystem::path, std::string> resolve_app_data_dir();

// The per-user cache directory on Linux, for what may be thrown away: $XDG_CACHE_HOME, else $HOME/.cache,
// joined with the application identifier; fails as resolve_app_data_dir does.
Result<std::filesystem::path, std::string> resolve_app_cache_dir();

// The per-user configuration directory, for the player's own choices: $XDG_CONFIG_HOME, else $HOME/.config,
// joined with the application identifier; fails as resolve_app_data_dir does.
Result<std::filesystem::path, std::string> resolve_app_config_dir();

}  // namespace quillmere
