#include "core/data_directory.h"

#include <cstdlib>
#include <optional>

#include "core/app_id.h"

namespace quillmere {
namespace {

std::optional<std::filesystem::path> absolute_from_environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  std::filesystem::path path(value);
  // A relative value would depend on the working directory, so it counts as unset.
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

// $variable, else $HOME joined with `under_home`, joined with the application identifier.
Result<std::filesystem::path, std::string> per_user_directory(const char* variable,
                                                              const std::filesystem::path& under_home) {
  std::filesystem::path base;
  if (auto xdg = absolute_from_environment(variable)) {
    base = *xdg;
  } else if (auto home = absolute_from_environment("HOME")) {
    base = *home / under_home;
  } else {
    return Failure{std::string("unknown path")};
  }
  return base / kApplicationIdentifier;
}

}  // namespace

Result<std::filesystem::path, std::string> resolve_app_data_dir() {
  return per_user_directory("XDG_DATA_HOME", std::filesystem::path(".local") / "share");
}

Result<std::filesystem::path, std::string> resolve_app_cache_dir() {
  return per_user_directory("XDG_CACHE_HOME", ".cache");
}

Result<std::filesystem::path, std::string> resolve_app_config_dir() {
  return per_user_directory("XDG_CONFIG_HOME", ".config");
}

}  // namespace quillmere
