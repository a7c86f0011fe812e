#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// What pack_assets generates for one asset table, and what the lookup reads from it.
namespace quillmere::packed {

struct PackedAsset {
  const char* path;      // the key, "/"-prefixed
  std::uint32_t offset;  // into kCompressedBytes
  std::uint32_t compressed_size;
  std::uint32_t size;  // once decompressed
};

// Every file's Brotli stream, one after another.
extern const char kCompressedBytes[];

inline constexpr std::size_t kScriptHashCount = 3;
// The hashes of the scripts that the page build holds, in the order event chunk, window chunk, main script.
extern const std::span<const std::string_view> kScriptHashes;

// The value of the Content-Security-Policy header of every response of the page.
extern const std::string_view kContentSecurityPolicy;

// The entry whose key is exactly `path`, or null; a perfect hash, so it neither allocates nor loops.
const PackedAsset* find_packed_asset(std::string_view path);

}  // namespace quillmere::packed
