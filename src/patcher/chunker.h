#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "patcher/file_io.h"

namespace quillmere::chunking {

// How a file is cut into content-defined chunks: FastCDC over a 32-bit gear hash, with normalised chunking
// (level 2). A cut depends only on the bytes since the previous cut, so an insertion moves the boundaries
// next to it and every later one re-aligns with the old file's. No chunk but the last is shorter than
// `min_bytes`; none is longer than `max_bytes`.
struct Parameters {
  std::uint32_t min_bytes = 0;
  std::uint32_t average_bytes = 0;
  std::uint32_t max_bytes = 0;
  bool operator==(const Parameters&) const = default;
};

// The smallest minimum accepted: it bounds how many chunks, and so how large an index, a file can have.
inline constexpr std::uint32_t kSmallestMinimum = 4 * 1024;
// The largest maximum accepted: a chunk is held in memory whole while it is cut and hashed.
inline constexpr std::uint32_t kLargestMaximum = 8 * 1024 * 1024;

// Minimum below average below maximum, within the bounds above, and an average that is a power of two.
bool are_supported(const Parameters& parameters);

// The length of the chunk that starts `data`, which holds at least `max_bytes` or else all that is left of
// the file. Parameters must be supported.
std::size_t first_chunk_length(std::span<const unsigned char> data, const Parameters& parameters);

using Digest = std::array<unsigned char, 32>;

struct Chunk {
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
  Digest sha256{};
  bool operator==(const Chunk&) const = default;
};

// Every chunk of `data`, each with its SHA-256.
std::vector<Chunk> chunk_bytes(std::span<const unsigned char> data, const Parameters& parameters);

// Shown each chunk as it is cut, with its bytes, from whichever thread cut it; returns false to stop the cutting,
// which then fails with code 0. Where the two halves of a file overlap, a stretch may be shown twice.
using ChunkVisitor = std::function<bool(const Chunk&, std::span<const unsigned char>)>;

// Every chunk of an open file, each with its SHA-256, exactly as one pass from its start cuts it. The file is
// read in pieces, never held whole in memory; a large one in two halves on two threads.
Result<std::vector<Chunk>, file_io::IoFailure> chunk_file(const file_io::InputFile& file, const Parameters& parameters,
                                                          const ChunkVisitor& visit = {});

Digest sha256_digest(std::span<const unsigned char> bytes);
// 64 lowercase hexadecimal digits, as manifests write digests.
std::string to_hex(const Digest& digest);

}  // namespace quillmere::chunking
