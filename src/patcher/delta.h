#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "patcher/cancellation.h"
#include "patcher/chunk_index.h"
#include "patcher/delta_plan.h"
#include "patcher/host.h"
#include "patcher/http_client.h"
#include "patcher/kept_chunk_indexes.h"
#include "patcher/records.h"

namespace quillmere::delta {

enum class Outcome {
  Placed,        // the new file is verified and in place, its index kept
  NothingLocal,  // nothing on disk to build from: the index was not even fetched; download whole
  Unavailable,   // no usable index, a server without ranges, or ranges that failed the digest: download whole
  Stopped,       // the player stopped the run: what was built so far stays in the temporary file for the next one
};

struct Attempt {
  Outcome outcome = Outcome::Unavailable;
  // The file's index as fetched, checked against the manifest, when it was usable: worth keeping once a whole
  // download has placed the file it describes.
  std::optional<std::string> index_bytes;
};

// Builds the changed `file` beside its destination from the old file and a temporary file left by an earlier
// run, fetching only the missing ranges from the file's own URL. Nothing is renamed into place before the new file
// is checked: chunk by chunk against the index the manifest vouches for, each chunk's digest taken over the very
// bytes written, or, where a copy was made without reading its bytes, by the whole file's digest. Reports progress for
// bytes placed, copied or fetched. The old file's chunks come from its kept index when there is one, and from reading
// the file when there is none or when the new file's digest shows that the old file no longer matches it; a file that
// has to be read is read once, its chunks copied into the new file as they are met. A build whose digest still fails is
// left to the whole download. A stop asked through `cancel` ends the build within moments, its transfers and waits
// included.
PatcherResult<Attempt> place_by_delta(PatcherHost& host, http::Client& client, const ManifestFile& file,
                                      const std::filesystem::path& install_root, const KeptChunkIndexes& kept,
                                      Cancellation::Watch cancel, ProgressEvent& progress, TransferCounts& transferred);

// The index the manifest names for `file`, fetched and checked: the bytes the manifest vouches for, describing
// exactly this file.
struct FetchedChunkIndex {
  ChunkIndex index;
  std::string bytes;
};
std::optional<FetchedChunkIndex> fetch_chunk_index(http::Client& client, const ManifestFile& file);

}  // namespace quillmere::delta
