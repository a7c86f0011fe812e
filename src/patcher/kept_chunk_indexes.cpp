#include "patcher/kept_chunk_indexes.h"

#include "patcher/file_io.h"
#include "patcher/verify.h"

namespace quillmere {
namespace {

constexpr const char* kDirectory = "chunk-indexes";

// Opening the directory would create it: only keep() does.
bool is_kept_directory(const std::filesystem::path& directory) {
  std::error_code error;
  return std::filesystem::is_directory(directory, error);
}

// A manifest path may hold any character and any depth; its digest is a flat, safe name of fixed length.
std::string stored_name(const std::string& file_path) {
  Sha256 hash;
  hash.update(file_path);
  return hash.finish_hex();
}

}  // namespace

std::optional<ChunkIndex> KeptChunkIndexes::read(const std::string& file_path, std::uint64_t file_size) const {
  if (!is_kept_directory(app_data_dir_ / kDirectory)) return std::nullopt;
  auto directory = file_io::Directory::open_beneath(app_data_dir_, kDirectory);
  if (!directory) return std::nullopt;
  auto stored = directory->open_regular_file(stored_name(file_path));
  if (!stored) return std::nullopt;
  auto size = stored->size();
  if (!size || *size > chunk_index_size_limit(file_size)) return std::nullopt;
  std::string bytes(*size, '\0');
  if (!stored->read_exactly_at(0, bytes)) return std::nullopt;
  auto index = parse_chunk_index(bytes);
  if (!index || index->file_size != file_size) return std::nullopt;
  return std::move(index).value();
}

void KeptChunkIndexes::keep(const std::string& file_path, std::string_view index_bytes) const {
  auto directory = file_io::Directory::open_beneath(app_data_dir_, kDirectory);
  if (!directory) return;
  const std::string name = stored_name(file_path);
  // Written aside and renamed into place, so that a run cut short never leaves half an index under the name.
  const std::string temporary = name + ".part";
  auto output = directory->replace_file(temporary);
  if (!output || !output->write_all(index_bytes) || !output->close() || !directory->rename_over(temporary, name)) {
    directory->remove(temporary);
    directory->remove(name);
  }
}

void KeptChunkIndexes::forget(const std::string& file_path) const {
  if (!is_kept_directory(app_data_dir_ / kDirectory)) return;
  if (auto directory = file_io::Directory::open_beneath(app_data_dir_, kDirectory)) {
    directory->remove(stored_name(file_path));
  }
}

}  // namespace quillmere
