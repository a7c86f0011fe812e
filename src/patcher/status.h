#pragma once

#include "patcher/host.h"
#include "patcher/records.h"

namespace quillmere {

// Rejects only when the install root cannot be determined; an unobtainable manifest is a state.
PatcherResult<PatcherStatus> patcher_status(const PatcherHost& host);

}  // namespace quillmere
