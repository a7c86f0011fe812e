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

}  // namespace

Result<std::filesystem::path, std::string> resolve_app_data_dir() {
  std::filesystem::path data_home;
  if (auto xdg = absolute_from_environment("XDG_DATA_HOME")) {
    data_home = *xdg;
  } else if (auto home = absolute_from_environment("HOME")) {
    data_home = *home / ".local" / "share";
  } else {
    return Failure{std::string("unknown path")};
  }
  return data_home / kApplicationIdentifier;
}

}  // namespace quillmere
