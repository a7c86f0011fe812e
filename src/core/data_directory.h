#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"

namespace quillmere {

// The per-user data directory on Linux: $XDG_DATA_HOME, else $HOME/.local/share, joined with the
// application identifier. Fails with "unknown path" when neither gives an absolute directory.
Result<std::filesystem::path, std::string> resolve_app_data_dir();

}  // namespace quillmere
