#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "patcher/records.h"

namespace quillmere::file_io {

struct IoFailure {
  int code = 0;  // errno, or 0 for failures the operating system did not report
  std::string description;
};

IoFailure from_errno(int code);

// A full device becomes InsufficientDiskSpace; every other failure, a quota included, stays an Io error.
PatcherError with_disk_full_rule(const IoFailure& failure);
PatcherError as_io_error(const IoFailure& failure);

Result<void, IoFailure> create_directories(const std::filesystem::path& path);
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// A file opened for writing, created if missing and truncated if present.
class OutputFile {
 public:
  static Result<OutputFile, IoFailure> create(const std::filesystem::path& path);
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  Result<void, IoFailure> write_all(std::span<const char> bytes);
  // Writes at `offset` whatever the write position, which it leaves where it was; safe from several threads at
  // once.
  Result<void, IoFailure> write_all_at(std::uint64_t offset, std::span<const char> bytes) const;
  // Writes go straight to the kernel, so closing is the flush; its error (a full device on some
  // file systems) is reported like a failed write.
  Result<void, IoFailure> close();
  // Waits until the bytes written so far are on the device, so that a power cut cannot undo them.
  Result<void, IoFailure> sync();

  // Only for a file opened through Directory::open_existing(), which may be read.
  Result<std::uint64_t, IoFailure> size() const;
  // Hands over the first `length` bytes in pieces, leaving the write position where it was; fails when the file
  // holds fewer.
  Result<void, IoFailure> read_start(std::uint64_t length,
                                     const std::function<void(std::span<const char>)>& take) const;
  // Empties the file and writes from its start again.
  Result<void, IoFailure> truncate();

  // A small named value kept with the file itself (an extended attribute), so that it follows the file through
  // renames and vanishes with it. A file system without them simply keeps none.
  std::optional<std::string> attribute(const char* name) const;
  void set_attribute(const char* name, std::string_view value);
  void remove_attribute(const char* name);

 private:
  friend class Directory;
  explicit OutputFile(int descriptor) : descriptor_(descriptor) {}
  int descriptor_ = -1;
};

// A regular file opened for reading at any offset.
class InputFile {
 public:
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Reads up to `buffer.size()` bytes at `offset`; 0 at the end of the file.
  Result<std::size_t, IoFailure> read_at(std::uint64_t offset, std::span<char> buffer) const;
  Result<std::uint64_t, IoFailure> size() const;
  // Fills all of `buffer` from `offset`; a file that ends first is an error.
  Result<void, IoFailure> read_exactly_at(std::uint64_t offset, std::span<char> buffer) const;

 private:
  friend class Directory;
  explicit InputFile(int descriptor) : descriptor_(descriptor) {}
  int descriptor_ = -1;
};

// A directory reached from a root without following any symbolic link on the way, so that what is created,
// renamed or removed through it stays beneath the root whatever another party links or renames meanwhile.
class Directory {
 public:
  // Opens `relative` under `root`, creating every missing directory on the way. A symbolic link on the way
  // fails with a description that names it; `root` itself may be one.
  static Result<Directory, IoFailure> open_beneath(const std::filesystem::path& root,
                                                   const std::filesystem::path& relative);
  // As open_beneath(), but a missing directory on the way fails with ENOENT instead of being created.
  static Result<Directory, IoFailure> open_existing_beneath(const std::filesystem::path& root,
                                                            const std::filesystem::path& relative);
  Directory(Directory&& other) noexcept;
  Directory& operator=(Directory&& other) noexcept;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory();

  // Whatever is at `name` is removed, a planted symbolic link included, and a new file is created in its
  // place; a link planted in between makes the creation fail rather than be followed.
  Result<OutputFile, IoFailure> replace_file(const std::string& name) const;
  // The regular file at `name`, opened for reading and for writing after its end; a symbolic link, a file with
  // another name (a hard link) or anything but a regular file fails.
  Result<OutputFile, IoFailure> open_existing(const std::string& name) const;
  // Opens `name` for reading when it is a regular file; a symbolic link is refused, never followed.
  Result<InputFile, IoFailure> open_regular_file(const std::string& name) const;
  Result<void, IoFailure> rename_over(const std::string& from, const std::string& to) const;
  // A failure to remove is ignored.
  void remove(const std::string& name) const;
  // Removes the directory `name` when it is empty; a link or anything that still holds entries stays.
  void remove_empty_directory(const std::string& name) const;
  // Waits until the names created, renamed or removed here are on the device.
  Result<void, IoFailure> sync() const;

 private:
  explicit Directory(int descriptor) : descriptor_(descriptor) {}
  static Result<Directory, IoFailure> walk_beneath(const std::filesystem::path& root,
                                                   const std::filesystem::path& relative, bool create);
  int descriptor_ = -1;
};

// An exclusive lock on a file, held for as long as this object lives. The lock belongs to the open file
// description, so a second attempt through its own open() conflicts within one process as across processes.
class ExclusiveFileLock {
 public:
  // Creates the file if missing and never waits: a lock held elsewhere fails at once with EWOULDBLOCK.
  static Result<ExclusiveFileLock, IoFailure> try_acquire(const std::filesystem::path& path);
  ExclusiveFileLock(ExclusiveFileLock&& other) noexcept;
  ExclusiveFileLock& operator=(ExclusiveFileLock&& other) noexcept;
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;
  ~ExclusiveFileLock();

 private:
  explicit ExclusiveFileLock(int descriptor) : descriptor_(descriptor) {}
  int descriptor_ = -1;
};

}  // namespace quillmere::file_io
