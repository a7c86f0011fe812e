#pragma once

#include <filesystem>

namespace quillmere {

// Where a download is written before its digest is checked: beside the destination, named
// "<name>.part" when the name has a UTF-8 extension and "<stem>.tmp.part" otherwise.
std::filesystem::path temporary_path(const std::filesystem::path& destination);

}  // namespace quillmere
