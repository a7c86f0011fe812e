#pragma once

#include <cstdint>
#include <filesystem>

#include "patcher/delta_plan.h"
#include "patcher/host.h"
#include "patcher/http_client.h"
#include "patcher/records.h"

namespace quillmere::delta {

enum class Outcome {
  Placed,       // the new file is verified and in place
  Unavailable,  // nothing usable to build from (no index, no old data, a server without ranges): download whole
};

// Builds the changed `file` beside its destination from the old file and a temporary file left by an earlier
// run, fetching only the missing ranges from the file's own URL; the whole file's digest decides before the
// rename, as for a whole download. Sends "patcher:progress" for bytes placed, copied or fetched.
PatcherResult<Outcome> place_by_delta(PatcherHost& host, http::Client& client, const ManifestFile& file,
                                      const std::filesystem::path& install_root, ProgressEvent& progress,
                                      TransferCounts& transferred);

}  // namespace quillmere::delta
