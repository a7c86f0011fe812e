#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "patcher/chunk_index.h"

namespace quillmere::delta {

// A chunk is known by its digest and its length together: a digest listed with another length (by a damaged
// kept index, say) would have a copy take bytes from past the chunk, or past the end of its file.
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

// Where one stretch of the new file comes from: a local file that already holds it, the server, or nowhere
// because it is already written in the new file.
struct Placement {
  enum class From { Local, Server, Written };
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
// first that does), from there, and the rest from the server, but for the chunks `written` marks (by their place
// in `target`; none when empty), which the new file already holds. Neighbouring chunks from the same place are
// merged, each stretch from the server up to `max_range_bytes` long (never less than one chunk), so that few
// requests fetch what is missing.
Plan plan(const ChunkIndex& target, std::span<const std::vector<chunking::Chunk>> local_sources,
          std::uint64_t max_range_bytes, const std::vector<bool>& written = {});

}  // namespace quillmere::delta
