#pragma once

#include <string>
#include <string_view>

#include "patcher/host.h"
#include "patcher/records.h"

namespace quillmere {

// The base URL without any trailing "/", followed by "/client/manifest".
std::string manifest_url(std::string_view base_url);

// One request with a fresh client each time: nothing is cached between calls.
PatcherResult<Manifest> fetch_manifest(const PatcherHost& host);

}  // namespace quillmere
