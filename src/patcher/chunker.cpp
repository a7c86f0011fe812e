#include "patcher/chunker.h"

#include <openssl/evp.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <thread>

namespace quillmere::chunking {
namespace {

// A table of 256 pseudo-random words, one per byte value: the first four bytes (big-endian) of the SHA-256 of
// that single byte. Derived rather than written out, so that the release tool derives the very same table.
std::array<std::uint32_t, 256> make_gear_table() {
  std::array<std::uint32_t, 256> table{};
  for (unsigned value = 0; value < 256; ++value) {
    const unsigned char byte = static_cast<unsigned char>(value);
    Digest digest = sha256_digest({&byte, 1});
    table[value] = (std::uint32_t{digest[0]} << 24) | (std::uint32_t{digest[1]} << 16) |
                   (std::uint32_t{digest[2]} << 8) | std::uint32_t{digest[3]};
  }
  return table;
}

const std::array<std::uint32_t, 256>& gear_table() {
  static const std::array<std::uint32_t, 256> table = make_gear_table();
  return table;
}

// The hash shifts one bit left per byte, so its high bits depend on the most bytes: masks take those.
std::uint32_t high_bits(int count) { return count == 0 ? 0 : ~std::uint32_t{0} << (32 - count); }

}  // namespace

bool are_supported(const Parameters& p) {
  return p.min_bytes >= kSmallestMinimum && p.min_bytes < p.average_bytes && p.average_bytes < p.max_bytes &&
         p.max_bytes <= kLargestMaximum && std::has_single_bit(p.average_bytes);
}

std::size_t first_chunk_length(std::span<const unsigned char> data, const Parameters& parameters) {
  std::size_t end = data.size();
  if (end <= parameters.min_bytes) return end;
  if (end > parameters.max_bytes) end = parameters.max_bytes;
  // Normalised chunking: a harder condition before the average length and an easier one after it draws the
  // lengths towards the average.
  const int average_bits = std::countr_zero(parameters.average_bytes);
  const std::uint32_t strict_mask = high_bits(average_bits + 2);
  const std::uint32_t loose_mask = high_bits(average_bits - 2);
  const std::size_t normal_end = std::min<std::size_t>(end, parameters.average_bytes);
  const auto& gear = gear_table();
  std::uint32_t hash = 0;
  std::size_t i = parameters.min_bytes;
  for (; i < normal_end; ++i) {
    hash = (hash << 1) + gear[data[i]];
    if ((hash & strict_mask) == 0) return i + 1;
  }
  for (; i < end; ++i) {
    hash = (hash << 1) + gear[data[i]];
    if ((hash & loose_mask) == 0) return i + 1;
  }
  return end;
}

Digest sha256_digest(std::span<const unsigned char> bytes) {
  Digest digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

std::string to_hex(const Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (unsigned char byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0f];
  }
  return hex;
}

std::vector<Chunk> chunk_bytes(std::span<const unsigned char> data, const Parameters& parameters) {
  std::vector<Chunk> chunks;
  std::uint64_t offset = 0;
  while (offset < data.size()) {
    auto rest = data.subspan(offset);
    auto length = first_chunk_length(rest, parameters);
    chunks.push_back({offset, static_cast<std::uint32_t>(length), sha256_digest(rest.first(length))});
    offset += length;
  }
  return chunks;
}

namespace {

using Chunks = Result<std::vector<Chunk>, file_io::IoFailure>;

// The chunks of `file` from `start` on, up to and including the first whose end `stop_after` accepts (or the
// file's last).
template <class StopAfter>
Chunks chunk_from(const file_io::InputFile& file, std::uint64_t start, const Parameters& parameters,
                  const ChunkVisitor& visit, StopAfter stop_after) {
  // Several maximum chunks per read, so that the rest carried to the front of the buffer stays a small share.
  const std::size_t capacity = std::max<std::size_t>(4 * std::size_t{parameters.max_bytes}, 4 << 20);
  auto buffer = std::make_unique<unsigned char[]>(capacity);
  std::vector<Chunk> chunks;
  std::uint64_t buffer_offset = start;  // file offset of buffer[0]
  std::size_t filled = 0;
  bool at_end = false;
  while (!at_end || filled > 0) {
    while (!at_end && filled < capacity) {
      auto read =
          file.read_at(buffer_offset + filled, {reinterpret_cast<char*>(buffer.get()) + filled, capacity - filled});
      if (!read) return Failure{std::move(read).error()};
      if (*read == 0) at_end = true;
      filled += *read;
    }
    std::size_t taken = 0;
    // Short of the file's end, a cut is only looked for where a whole maximum chunk is in the buffer.
    while (taken < filled && (at_end || filled - taken >= parameters.max_bytes)) {
      std::span<const unsigned char> rest(buffer.get() + taken, filled - taken);
      auto length = first_chunk_length(rest, parameters);
      chunks.push_back({buffer_offset + taken, static_cast<std::uint32_t>(length), sha256_digest(rest.first(length))});
      if (visit && !visit(chunks.back(), rest.first(length))) {
        return Failure{file_io::IoFailure{.code = 0, .description = "stopped"}};
      }
      taken += length;
      if (stop_after(buffer_offset + taken)) return chunks;
    }
    std::copy(buffer.get() + taken, buffer.get() + filled, buffer.get());
    buffer_offset += taken;
    filled -= taken;
  }
  return chunks;
}

// Below this, a second thread costs more than it saves.
constexpr std::uint64_t kSplitAboveBytes = 2 << 20;

}  // namespace

Chunks chunk_file(const file_io::InputFile& file, const Parameters& parameters, const ChunkVisitor& visit) {
  auto size = file.size();
  if (!size) return Failure{std::move(size).error()};
  auto never = [](std::uint64_t) { return false; };
  if (*size < kSplitAboveBytes) return chunk_from(file, 0, parameters, visit, never);

  // Cutting and hashing take as long as reading the file twice over, so the second half is cut on a thread of
  // its own from an arbitrary start. A cut depends only on the bytes since the one before, so once the first
  // half's cuts meet one of the second half's, the two agree from there on; until they meet, the first half
  // goes on alone. The result is exactly the cuts of one pass from the start.
  const std::uint64_t middle = *size / 2;
  Chunks second_half = std::vector<Chunk>{};
  std::thread second([&] { second_half = chunk_from(file, middle, parameters, visit, never); });
  Chunks first_half = chunk_from(file, 0, parameters, visit, [&](std::uint64_t end) { return end >= middle; });
  second.join();
  if (!first_half) return first_half;
  if (!second_half) return second_half;

  std::vector<Chunk>& chunks = *first_half;
  const std::vector<Chunk>& later = *second_half;
  auto later_chunk_starting_at = [&](std::uint64_t offset) {
    return std::lower_bound(later.begin(), later.end(), offset,
                            [](const Chunk& chunk, std::uint64_t at) { return chunk.offset < at; });
  };
  auto meeting = later_chunk_starting_at(chunks.back().offset + chunks.back().length);
  if (meeting == later.end() || meeting->offset != chunks.back().offset + chunks.back().length) {
    auto until_met =
        chunk_from(file, chunks.back().offset + chunks.back().length, parameters, visit, [&](std::uint64_t end) {
          auto found = later_chunk_starting_at(end);
          return found != later.end() && found->offset == end;
        });
    if (!until_met) return until_met;
    chunks.insert(chunks.end(), until_met->begin(), until_met->end());
    meeting = later_chunk_starting_at(chunks.back().offset + chunks.back().length);
  }
  chunks.insert(chunks.end(), meeting, later.end());
  return first_half;
}

}  // namespace quillmere::chunking
