/*
 * Reads and writes the binary chunk index: a fixed header, then one fixed-size record per chunk.
 * parse_chunk_index checks the header length, magic, format and parameters. It then confirms that
 * the remaining bytes hold exactly the stated number of records before reading any. The Reader
 * does no bounds checks of its own, so it relies on that order. encode_chunk_index writes the same
 * fields in the same order.
 */
#include "patcher/chunk_index.h"

#include <cstring>
#include <string_view>

namespace quillmere {
namespace {

constexpr std::string_view kMagic = "QMCHUNKS";
constexpr std::uint32_t kFormat = 1;
// Magic 8, format and three parameters at 4 each, file size 8, file SHA-256 32, chunk count 4: 68
// bytes.
constexpr std::size_t kHeaderBytes = 8 + 4 * 4 + 8 + 32 + 4;
// Per chunk, a u32 length and a 32-byte SHA-256: 36 bytes.
constexpr std::size_t kChunkBytes = 4 + 32;

class Reader {
 public:
  explicit Reader(std::span<const char> bytes) : bytes_(bytes) {}
  // Least significant byte first: bytes 01 02 at width 2 give 0x0201.
  std::uint64_t little_endian(std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      value |= std::uint64_t{static_cast<unsigned char>(bytes_[at_ + i])} << (8 * i);
    }
    at_ += width;
    return value;
  }
  chunking::Digest digest() {
    chunking::Digest digest{};
    std::memcpy(digest.data(), bytes_.data() + at_, digest.size());
    at_ += digest.size();
    return digest;
  }
  std::string_view text(std::size_t length) {
    std::string_view text(bytes_.data() + at_, length);
    at_ += length;
    return text;
  }

 private:
  std::span<const char> bytes_;
  std::size_t at_ = 0;
};

void append_little_endian(std::string& out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

void append_digest(std::string& out, const chunking::Digest& digest) {
  out.append(reinterpret_cast<const char*>(digest.data()), digest.size());
}

}  // namespace

std::uint64_t chunk_index_size_limit(std::uint64_t file_size) {
  // All chunks but the last are at least the minimum, and supported minimums are at least
  // kSmallestMinimum. For an empty file the limit is 68 + 36 = 104 bytes.
  return kHeaderBytes + kChunkBytes * (file_size / chunking::kSmallestMinimum + 1);
}

Result<ChunkIndex, std::string> parse_chunk_index(std::span<const char> bytes) {
  if (bytes.size() < kHeaderBytes) return Failure{std::string("chunk index shorter than its header")};
  Reader reader(bytes);
  if (reader.text(kMagic.size()) != kMagic) return Failure{std::string("not a chunk index")};
  if (reader.little_endian(4) != kFormat) return Failure{std::string("chunk index of an unknown format")};
  ChunkIndex index;
  index.parameters.min_bytes = static_cast<std::uint32_t>(reader.little_endian(4));
  index.parameters.average_bytes = static_cast<std::uint32_t>(reader.little_endian(4));
  index.parameters.max_bytes = static_cast<std::uint32_t>(reader.little_endian(4));
  if (!chunking::are_supported(index.parameters)) return Failure{std::string("unsupported chunking parameters")};
  index.file_size = reader.little_endian(8);
  index.file_sha256 = reader.digest();
  const std::uint64_t count = reader.little_endian(4);
  // With a count of 2, only 68 + 2 × 36 = 140 bytes passes. 141 bytes fails the remainder test.
  if ((bytes.size() - kHeaderBytes) / kChunkBytes != count || (bytes.size() - kHeaderBytes) % kChunkBytes != 0) {
    return Failure{std::string("chunk index length does not match its chunk count")};
  }
  index.chunks.reserve(count);
  std::uint64_t offset = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto length = static_cast<std::uint32_t>(reader.little_endian(4));
    const bool last = i + 1 == count;
    // Only the last chunk may fall short of the minimum, and no chunk may be empty.
    if (length == 0 || length > index.parameters.max_bytes || (!last && length < index.parameters.min_bytes)) {
      return Failure{"chunk " + std::to_string(i) + " has a length outside the parameters"};
    }
    // Subtracting keeps this test from overflowing. Offset never exceeds file_size, because each
    // accepted length fits in what remains.
    if (length > index.file_size - offset) return Failure{std::string("chunks run past the file's size")};
    index.chunks.push_back({offset, length, reader.digest()});
    offset += length;
  }
  // The lengths must add up to the file's size exactly, not merely stay within it.
  if (offset != index.file_size) return Failure{std::string("chunks do not cover the file's size")};
  return index;
}

std::string encode_chunk_index(const ChunkIndex& index) {
  std::string out(kMagic);
  append_little_endian(out, kFormat, 4);
  append_little_endian(out, index.parameters.min_bytes, 4);
  append_little_endian(out, index.parameters.average_bytes, 4);
  append_little_endian(out, index.parameters.max_bytes, 4);
  append_little_endian(out, index.file_size, 8);
  append_digest(out, index.file_sha256);
  append_little_endian(out, index.chunks.size(), 4);
  for (const auto& chunk : index.chunks) {
    append_little_endian(out, chunk.length, 4);
    append_digest(out, chunk.sha256);
  }
  return out;
}

}  // namespace quillmere
