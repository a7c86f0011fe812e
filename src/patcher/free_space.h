#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quillmere {

// Bytes that this user may still write on the file system holding `directory` (the blocks left to unprivileged
// users, not those kept for the superuser), or nothing when the file system cannot say.
std::optional<std::uint64_t> probe_free_space(const std::filesystem::path& directory);

}  // namespace quillmere
