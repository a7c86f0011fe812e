#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "patcher/host.h"
#include "patcher/records.h"

namespace quillmere {

// The base URL without any trailing "/", followed by "/client/manifest".
std::string manifest_url(std::string_view base_url);

// One request with a fresh client each time: nothing is cached between calls.
PatcherResult<Manifest> fetch_manifest(const PatcherHost& host);

// Whether a manifest may stand for the release to install, given the release installed last (if one is recorded):
// refused with an Http error when it lists a path twice, is of another channel or of a lower sequence, has expired
// by `now`, or, when `signed_by_key`, lacks its sequence or expiry time.
PatcherResult<void> check_manifest_is_current(const Manifest& manifest,
                                              const std::optional<InstalledRelease>& installed, bool signed_by_key,
                                              std::chrono::system_clock::time_point now);

// fetch_manifest(), then check_manifest_is_current() against the recorded release and this machine's clock.
PatcherResult<Manifest> fetch_current_manifest(const PatcherHost& host);

}  // namespace quillmere
