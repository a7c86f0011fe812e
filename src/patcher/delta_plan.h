#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "patcher/chunk_index.h"

namespace quillmere::delta {

// Where one stretch of the new file comes from: a local file that already holds it, or the server.
struct Placement {
  enum class From { Local, Server };
  From from = From::Server;
  std::uint64_t offset = 0;  // in the new file
  std::uint64_t length = 0;
  std::size_t source = 0;           // which local file, for From::Local
  std::uint64_t source_offset = 0;  // where in it, for From::Local
  bool operator==(const Placement&) const = default;
};

struct Plan {
  // In file order, one after another, covering the new file exactly.
  std::vector<Placement> placements;
  std::uint64_t reused_bytes = 0;
  std::uint64_t fetched_bytes = 0;
};

// Takes every chunk of `target` that one of `local_sources` holds, with the same digest and the same length (the
// first that does), from there, and the rest from the server. Neighbouring chunks from the same place are merged,
// each stretch from the server up to `max_range_bytes` long (never less than one chunk), so that few requests fetch
// what is missing.
Plan plan(const ChunkIndex& target, std::span<const std::vector<chunking::Chunk>> local_sources,
          std::uint64_t max_range_bytes);

}  // namespace quillmere::delta
