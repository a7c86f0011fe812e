#include "patcher/delta_plan.h"

#include <cstring>
#include <unordered_map>

namespace quillmere::delta {
namespace {

// A chunk is known by its digest and its length together: a digest listed with another length (by a damaged
// kept index, say) would have the plan copy bytes from past the chunk, or past the end of its file.
struct ChunkKey {
  chunking::Digest sha256;
  std::uint32_t length;
  bool operator==(const ChunkKey&) const = default;
};

struct ChunkKeyHash {
  // A SHA-256 is as good a hash as any of its parts.
  std::size_t operator()(const ChunkKey& key) const {
    std::size_t value;
    std::memcpy(&value, key.sha256.data(), sizeof value);
    return value;
  }
};

struct LocalChunk {
  std::size_t source;
  std::uint64_t offset;
};

}  // namespace

Plan plan(const ChunkIndex& target, std::span<const std::vector<chunking::Chunk>> local_sources,
          std::uint64_t max_range_bytes) {
  std::unordered_map<ChunkKey, LocalChunk, ChunkKeyHash> held;
  for (std::size_t source = 0; source < local_sources.size(); ++source) {
    for (const chunking::Chunk& chunk : local_sources[source]) {
      held.try_emplace(ChunkKey{chunk.sha256, chunk.length}, LocalChunk{source, chunk.offset});
    }
  }

  Plan plan;
  for (const chunking::Chunk& chunk : target.chunks) {
    auto found = held.find(ChunkKey{chunk.sha256, chunk.length});
    Placement next{.offset = chunk.offset, .length = chunk.length};
    if (found != held.end()) {
      next.from = Placement::From::Local;
      next.source = found->second.source;
      next.source_offset = found->second.offset;
      plan.reused_bytes += chunk.length;
    } else {
      plan.fetched_bytes += chunk.length;
    }
    Placement* last = plan.placements.empty() ? nullptr : &plan.placements.back();
    bool joins = last && last->from == next.from &&
                 (next.from == Placement::From::Local
                      ? last->source == next.source && last->source_offset + last->length == next.source_offset
                      : last->length + next.length <= max_range_bytes);
    if (joins) last->length += next.length;
    else plan.placements.push_back(next);
  }
  return plan;
}

}  // namespace quillmere::delta
