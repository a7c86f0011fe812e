/*
 * Asks statvfs about the file system and multiplies the blocks free to unprivileged users by the
 * fragment size, saturating at the largest 64-bit value instead of wrapping.
 */
#include "patcher/free_space.h"

#include <sys/statvfs.h>

#include <limits>

namespace quillmere {

std::optional<std::uint64_t> probe_free_space(const std::filesystem::path& directory) {
  struct statvfs file_system {};
  if (::statvfs(directory.c_str(), &file_system) != 0) return std::nullopt;
  const std::uint64_t blocks = file_system.f_bavail;
  const std::uint64_t block_bytes = file_system.f_frsize;
  if (block_bytes != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / block_bytes) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return blocks * block_bytes;
}

}  // namespace quillmere
