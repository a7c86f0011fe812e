#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "patcher/chunker.h"

namespace quillmere {

// The chunks of one release file as the release tool cut them: the parameters it cut with, the file it
// describes and, in file order, every chunk's length and SHA-256 (offsets follow from the lengths).
//
// Binary, little-endian:
//   "QMCHUNKS", u32 format (1), u32 minimum, u32 average, u32 maximum, u64 file size, 32-byte file SHA-256,
//   u32 chunk count, then per chunk: u32 length, 32-byte SHA-256.
struct ChunkIndex {
  chunking::Parameters parameters;
  std::uint64_t file_size = 0;
  chunking::Digest file_sha256{};
  std::vector<chunking::Chunk> chunks;
};

// The most bytes an index of a file of `file_size` bytes can take: one chunk per smallest minimum, plus one.
std::uint64_t chunk_index_size_limit(std::uint64_t file_size);

// Refuses anything but a well-formed index of supported parameters whose chunks follow one another from
// offset 0, cover exactly the file's size, and keep within the minimum (all but the last) and maximum.
Result<ChunkIndex, std::string> parse_chunk_index(std::span<const char> bytes);

// The same layout, written. The release tool writes the indexes that are published; this one lets the
// patcher's tests publish indexes of their own.
std::string encode_chunk_index(const ChunkIndex& index);

}  // namespace quillmere
