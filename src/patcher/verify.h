#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "patcher/file_io.h"
#include "patcher/records.h"

namespace quillmere {

// Incremental SHA-256 whose digest reads as 64 lowercase hexadecimal digits.
class Sha256 {
 public:
  Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  ~Sha256();
  void update(std::span<const char> bytes);
  std::string finish_hex();

 private:
  struct State;
  State* state_;
};

Result<std::string, file_io::IoFailure> sha256_of(const std::filesystem::path& path);

// Not empty, not absolute, only normal names: no empty name, no "." or "..", and no NUL that would cut the
// name short.
bool is_safe_relative_path(std::string_view path);

// The manifest entries that must be downloaded, in manifest order. Never fails: whatever cannot be
// examined counts as changed, and unsafe paths are reported without touching the disk.
std::vector<std::reference_wrapper<const ManifestFile>> diff_manifest(const std::filesystem::path& install_root,
                                                                      const Manifest& manifest);

// The files' sizes added up, held at 2^64 - 1 rather than wrapping round to a small number.
std::uint64_t sum_of_sizes(std::span<const std::reference_wrapper<const ManifestFile>> files);

}  // namespace quillmere
