#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "patcher/chunk_index.h"

namespace quillmere {

// The chunk index of each installed file that has one, kept beside the installation. The next update of the file
// then knows its chunks without reading the whole file first. The file may have changed since, so what an index
// says of it is only trusted as far as the new file's digest confirms it.
class KeptChunkIndexes {
 public:
  // Under the app data directory; created when the first index is kept.
  explicit KeptChunkIndexes(std::filesystem::path app_data_dir) : app_data_dir_(std::move(app_data_dir)) {}

  // The index kept for the file at `file_path`, when it is well formed and describes a file of `file_size` bytes.
  std::optional<ChunkIndex> read(const std::string& file_path, std::uint64_t file_size) const;
  // Keeps `index_bytes`, already checked against the manifest, in place of what was kept before; a failure to
  // write only costs the next update a read of the file.
  void keep(const std::string& file_path, std::string_view index_bytes) const;
  void forget(const std::string& file_path) const;

 private:
  const std::filesystem::path app_data_dir_;
};

}  // namespace quillmere
