#pragma once

#include "patcher/host.h"
#include "patcher/records.h"

namespace quillmere {

// Downloads every changed file through its temporary file, verifies it, moves it into place, then
// records the manifest's version. Reports progress per received piece and sends "patcher:done" last.
// One run at a time per data directory: a second one, from any process, fails at once.
PatcherResult<void> patcher_install(PatcherHost& host);

}  // namespace quillmere
