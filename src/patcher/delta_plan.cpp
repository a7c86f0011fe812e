/*
 * Builds a plan for a new file from its chunk list. It first indexes every chunk the local files
 * hold by digest and length. It then walks the target's chunks in order and marks each as already
 * written, copied from a local file, or fetched from the server. Each placement is merged into the
 * previous one when it continues it.
 */
#include "patcher/delta_plan.h"

#include <unordered_map>

namespace quillmere::delta {
namespace {

struct LocalChunk {
  std::size_t source;
  std::uint64_t offset;
};

}  // namespace

Plan plan(const ChunkIndex& target, std::span<const std::vector<chunking::Chunk>> local_sources,
          std::uint64_t max_range_bytes, const std::vector<bool>& written) {
  // try_emplace keeps the first source and offset seen for a key, so a chunk that several local
  // files hold is taken from the lowest-numbered source.
  std::unordered_map<ChunkKey, LocalChunk, ChunkKeyHash> held;
  for (std::size_t source = 0; source < local_sources.size(); ++source) {
    for (const chunking::Chunk& chunk : local_sources[source]) {
      held.try_emplace(ChunkKey{chunk.sha256, chunk.length}, LocalChunk{source, chunk.offset});
    }
  }

  Plan plan;
  for (std::size_t i = 0; i < target.chunks.size(); ++i) {
    const chunking::Chunk& chunk = target.chunks[i];
    auto found = held.find(ChunkKey{chunk.sha256, chunk.length});
    Placement next{.offset = chunk.offset, .length = chunk.length};
    // `written` is checked first, so a chunk already in the new file is never copied or fetched
    // even when a local file holds it.
    if (!written.empty() && written[i]) {
      next.from = Placement::From::Written;
      plan.reused_bytes += chunk.length;
    } else if (found != held.end()) {
      next.from = Placement::From::Local;
      next.source = found->second.source;
      next.source_offset = found->second.offset;
      plan.reused_bytes += chunk.length;
    } else {
      plan.fetched_bytes += chunk.length;
    }
    Placement* last = plan.placements.empty() ? nullptr : &plan.placements.back();
    // Written stretches always merge. Local ones merge only when the chunk follows directly in the
    // same source (a 100-byte chunk at 0, then one at 100). Server ones merge while the sum stays
    // within max_range_bytes, so one oversized chunk still gets its own placement.
    bool joins = last && last->from == next.from &&
                 (next.from == Placement::From::Written ||
                  (next.from == Placement::From::Local
                       ? last->source == next.source && last->source_offset + last->length == next.source_offset
                       : last->length + next.length <= max_range_bytes));
    if (joins) last->length += next.length;
    else plan.placements.push_back(next);
  }
  return plan;
}

}  // namespace quillmere::delta
