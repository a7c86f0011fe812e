#include "patcher/status.h"

#include <filesystem>
#include <system_error>

#include "patcher/install.h"
#include "patcher/locations.h"
#include "patcher/manifest.h"
#include "patcher/verify.h"

namespace quillmere {
namespace {

// A folder that is missing or unreadable holds nothing an installation could keep.
bool holds_nothing(const std::filesystem::path& folder) {
  std::error_code error;
  return std::filesystem::directory_iterator(folder, error) == std::filesystem::directory_iterator();
}

}  // namespace

PatcherResult<PatcherStatus> patcher_status(const PatcherHost& host) {
  auto manifest = fetch_current_manifest(host);
  if (!manifest) {
    if (manifest.error().is<error::BackendNotConfigured>()) {
      return PatcherStatus{state::NotReady{"backend not configured"}};
    }
    return PatcherStatus{state::Error{manifest.error().message()}};
  }
  std::optional<std::string> recorded = read_install_state(host);
  auto root = install_root(host);
  if (!root) return Failure{std::move(root).error()};

  // With no recorded version it is not installed whatever the disk holds; what is left to fetch is counted only
  // when an earlier run left something, so that a first start hashes nothing.
  if (!recorded) {
    std::uint64_t remaining =
        holds_nothing(*root) ? manifest->total_size : bytes_to_write(*root, diff_manifest(*root, *manifest));
    return PatcherStatus{state::NotInstalled{manifest->version, manifest->total_size, remaining}};
  }

  auto changed = diff_manifest(*root, *manifest);
  std::uint64_t delta = sum_of_sizes(changed);
  if (*recorded == manifest->version && changed.empty()) return PatcherStatus{state::Installed{manifest->version}};
  return PatcherStatus{state::Outdated{*recorded, manifest->version, delta}};
}

}  // namespace quillmere
