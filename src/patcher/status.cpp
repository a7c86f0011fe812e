#include "patcher/status.h"

#include "patcher/locations.h"
#include "patcher/manifest.h"
#include "patcher/verify.h"

namespace quillmere {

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

  // With no recorded version the answer is the whole release whatever the disk holds, so the files
  // are not hashed at all.
  if (!recorded) return PatcherStatus{state::NotInstalled{manifest->version, manifest->total_size}};

  auto changed = diff_manifest(*root, *manifest);
  std::uint64_t delta = sum_of_sizes(changed);
  if (*recorded == manifest->version && changed.empty()) return PatcherStatus{state::Installed{manifest->version}};
  return PatcherStatus{state::Outdated{*recorded, manifest->version, delta}};
}

}  // namespace quillmere
