/*
 * Wraps POSIX descriptors in move-only owners. OutputFile writes, InputFile reads at offsets,
 * Directory is a handle reached from a root without following links, and ExclusiveFileLock holds
 * an flock for its lifetime. Each owner closes its descriptor when destroyed and hands it over on
 * move, leaving -1 behind so that only one object closes it. Failures mostly come back as an
 * IoFailure carrying errno and its text rather than as exceptions; callers turn these into a
 * PatcherError through with_disk_full_rule or as_io_error. Files beneath a root are reached
 * through Directory, which opens each path component relative to the previous one.
 */
#include "patcher/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

namespace quillmere::file_io {

// The description is the standard text for the errno value, taken from the generic category.
IoFailure from_errno(int code) { return {code, std::generic_category().message(code)}; }

// Only ENOSPC is told apart; a quota failure (EDQUOT) and everything else go to as_io_error.
PatcherError with_disk_full_rule(const IoFailure& failure) {
  if (failure.code == ENOSPC) return PatcherError(error::InsufficientDiskSpace{});
  return as_io_error(failure);
}

PatcherError as_io_error(const IoFailure& failure) { return PatcherError(error::Io{failure.description}); }

// The error_code's value is turned into the same errno-based IoFailure; a directory that already
// exists is no error.
Result<void, IoFailure> create_directories(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return Failure{from_errno(error.value())};
  return {};
}

// Reads in 16 KiB pieces until read() returns 0. An open or read failure yields nullopt, so a
// missing file and an unreadable one look alike to the caller.
std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  std::string content;
  char buffer[16384];
  for (;;) {
    ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    // A read interrupted by a signal is retried rather than reported.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      ::close(descriptor);
      return std::nullopt;
    }
    if (count == 0) break;
    content.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(descriptor);
  return content;
}

Result<OutputFile, IoFailure> OutputFile::create(const std::filesystem::path& path) {
  // O_TRUNC empties an existing file; 0666 is narrowed by the process umask, and O_CLOEXEC keeps
  // the descriptor out of any child process.
  int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor < 0) return Failure{from_errno(errno)};
  return OutputFile(descriptor);
}

// The moved-from object is left at -1, so its destructor closes nothing.
OutputFile::OutputFile(OutputFile&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

// Self-assignment is skipped because closing first would close the very descriptor being taken.
OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

// write() may take fewer bytes than asked, so the span is advanced by what was written until it is
// empty. A zero return would never make progress, so it fails with code 0 instead of looping.
Result<void, IoFailure> OutputFile::write_all(std::span<const char> bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return Failure{from_errno(errno)};
    if (written == 0) return Failure{IoFailure{0, "failed to write whole buffer"}};
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

// offset advances with each partial write so that the next piece lands after the last: 10 bytes at
// 100, written as 6 then 4, go to 100 and 106.
Result<void, IoFailure> OutputFile::write_all_at(std::uint64_t offset, std::span<const char> bytes) const {
  while (!bytes.empty()) {
    ssize_t written = ::pwrite(descriptor_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return Failure{from_errno(errno)};
    if (written == 0) return Failure{IoFailure{0, "failed to write whole buffer"}};
    bytes = bytes.subspan(static_cast<std::size_t>(written));
    offset += static_cast<std::uint64_t>(written);
  }
  return {};
}

// The descriptor is taken out before closing, so a second close() or the destructor does nothing.
// EINTR from close is not reported as a failure.
Result<void, IoFailure> OutputFile::close() {
  int descriptor = std::exchange(descriptor_, -1);
  if (descriptor >= 0 && ::close(descriptor) != 0 && errno != EINTR) return Failure{from_errno(errno)};
  return {};
}

Result<void, IoFailure> OutputFile::sync() {
  if (::fsync(descriptor_) != 0) return Failure{from_errno(errno)};
  return {};
}

// st_size as the file system reports it now, bytes written through this descriptor included.
Result<std::uint64_t, IoFailure> OutputFile::size() const {
  struct stat metadata {};
  if (::fstat(descriptor_, &metadata) != 0) return Failure{from_errno(errno)};
  return static_cast<std::uint64_t>(metadata.st_size);
}

// Reads with pread from offset 0, so the write position is untouched. Each piece is at most 256
// KiB (600 KiB arrives as 256, 256 and 88). A short read hands on what it got and continues after
// it; end of file before `length` fails with code 0.
Result<void, IoFailure> OutputFile::read_start(std::uint64_t length,
                                               const std::function<void(std::span<const char>)>& take) const {
  constexpr std::size_t kBufferBytes = 256 * 1024;
  // The 256 KiB buffer is on the heap rather than the stack.
  auto buffer = std::make_unique<char[]>(kBufferBytes);
  std::uint64_t offset = 0;
  while (offset < length) {
    auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kBufferBytes, length - offset));
    ssize_t count = ::pread(descriptor_, buffer.get(), wanted, static_cast<off_t>(offset));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return Failure{from_errno(errno)};
    if (count == 0) return Failure{IoFailure{0, "failed to fill whole buffer"}};
    take({buffer.get(), static_cast<std::size_t>(count)});
    offset += static_cast<std::uint64_t>(count);
  }
  return {};
}

// Both steps are needed: ftruncate does not move the write position, so without the lseek the next
// write_all would land at the old end and leave a hole of zeros.
Result<void, IoFailure> OutputFile::truncate() {
  if (::ftruncate(descriptor_, 0) != 0 || ::lseek(descriptor_, 0, SEEK_SET) != 0) return Failure{from_errno(errno)};
  return {};
}

// A value longer than 256 bytes fails with ERANGE and reads as absent, like a missing attribute.
std::optional<std::string> OutputFile::attribute(const char* name) const {
  char value[256];
  ssize_t length = ::fgetxattr(descriptor_, name, value, sizeof value);
  if (length < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(length));
}

// The result of fsetxattr is not checked, so a failure goes unreported.
void OutputFile::set_attribute(const char* name, std::string_view value) {
  ::fsetxattr(descriptor_, name, value.data(), value.size(), 0);
}

void OutputFile::remove_attribute(const char* name) { ::fremovexattr(descriptor_, name); }

InputFile::InputFile(InputFile&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

InputFile::~InputFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

// Returns after one successful pread, which may be shorter than the buffer; only read_exactly_at
// loops until the buffer is full.
Result<std::size_t, IoFailure> InputFile::read_at(std::uint64_t offset, std::span<char> buffer) const {
  for (;;) {
    ssize_t count = ::pread(descriptor_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return Failure{from_errno(errno)};
    return static_cast<std::size_t>(count);
  }
}

Result<std::uint64_t, IoFailure> InputFile::size() const {
  struct stat metadata {};
  if (::fstat(descriptor_, &metadata) != 0) return Failure{from_errno(errno)};
  return static_cast<std::uint64_t>(metadata.st_size);
}

// A zero-length read before the buffer is full means the file ended early; it fails with code 0,
// which also keeps the loop from spinning.
Result<void, IoFailure> InputFile::read_exactly_at(std::uint64_t offset, std::span<char> buffer) const {
  while (!buffer.empty()) {
    auto count = read_at(offset, buffer);
    if (!count) return Failure{std::move(count).error()};
    if (*count == 0) return Failure{IoFailure{0, "failed to fill whole buffer"}};
    offset += *count;
    buffer = buffer.subspan(*count);
  }
  return {};
}

Result<Directory, IoFailure> Directory::open_beneath(const std::filesystem::path& root,
                                                     const std::filesystem::path& relative) {
  return walk_beneath(root, relative, true);
}

Result<Directory, IoFailure> Directory::open_existing_beneath(const std::filesystem::path& root,
                                                              const std::filesystem::path& relative) {
  return walk_beneath(root, relative, false);
}

// Opens `root` normally, so a linked root is followed. Each component of `relative` is then opened
// with openat relative to the previous descriptor and O_NOFOLLOW, so no component can be a link.
// With `create`, mkdirat makes the component first, an existing one (EEXIST) counting as done. An
// empty `relative` yields the root itself.
Result<Directory, IoFailure> Directory::walk_beneath(const std::filesystem::path& root,
                                                     const std::filesystem::path& relative, bool create) {
  int descriptor = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return Failure{from_errno(errno)};
  Directory directory(descriptor);
  // `walked` only serves to name the refused link in the message.
  std::filesystem::path walked = root;
  for (const std::filesystem::path& name : relative) {
    walked /= name;
    if (create && ::mkdirat(directory.descriptor_, name.c_str(), 0777) != 0 && errno != EEXIST) {
      return Failure{from_errno(errno)};
    }
    // O_DIRECTORY makes a component that is a file fail with ENOTDIR.
    int next = ::openat(directory.descriptor_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      // A link refused here reads as ELOOP on some systems and as ENOTDIR on others, so it is looked at.
      int code = errno;
      // Stated without following, so the link itself is tested; any other cause keeps openat's
      // errno, saved before fstatat can change it.
      struct stat metadata {};
      if (::fstatat(directory.descriptor_, name.c_str(), &metadata, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(metadata.st_mode)) {
        return Failure{IoFailure{ELOOP, "refusing to write through the symbolic link \"" + walked.string() + "\""}};
      }
      return Failure{from_errno(code)};
    }
    // Assigning closes the parent's descriptor, so only the deepest directory stays open.
    directory = Directory(next);
  }
  return directory;
}

Directory::Directory(Directory&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

Directory::~Directory() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

Result<OutputFile, IoFailure> Directory::replace_file(const std::string& name) const {
  // A failure to remove (nothing there, or a directory) is left to the creation to report.
  ::unlinkat(descriptor_, name.c_str(), 0);
  // O_EXCL fails with EEXIST if any entry reappears at the name after the unlink, so a name filled
  // in meanwhile by another party is never opened.
  int descriptor = ::openat(descriptor_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor < 0) return Failure{from_errno(errno)};
  return OutputFile(descriptor);
}

Result<OutputFile, IoFailure> Directory::open_existing(const std::string& name) const {
  // Looked at before it is opened, so that a device planted here is never opened at all.
  struct stat found {};
  if (::fstatat(descriptor_, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) return Failure{from_errno(errno)};
  if (!S_ISREG(found.st_mode)) return Failure{IoFailure{0, "not a regular file"}};
  // O_RDWR lets size() and read_start() read the file as well as write it.
  int descriptor = ::openat(descriptor_, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return Failure{from_errno(errno)};
  // Owned from here, so each failure below closes the descriptor on return.
  OutputFile file(descriptor);
  struct stat metadata {};
  // Checked again on the descriptor, since the entry may have changed between fstatat and openat.
  if (::fstat(descriptor, &metadata) != 0) return Failure{from_errno(errno)};
  if (!S_ISREG(metadata.st_mode)) return Failure{IoFailure{0, "not a regular file"}};
  // A second name may be a file anywhere else on this file system: writing on would change that file too.
  if (metadata.st_nlink != 1) return Failure{IoFailure{0, "a file with other names"}};
  // Opened without blocking so that a FIFO planted here cannot hold the run; a regular file never blocks anyway.
  if (::fcntl(descriptor, F_SETFL, 0) != 0 || ::lseek(descriptor, 0, SEEK_END) < 0) return Failure{from_errno(errno)};
  // The lseek to the end means write_all() appends after the existing content.
  return file;
}

// The type is tested on the opened descriptor, so the test applies to what was actually opened;
// O_NOFOLLOW makes a link at `name` fail with ELOOP.
Result<InputFile, IoFailure> Directory::open_regular_file(const std::string& name) const {
  // Non-blocking, so that a FIFO planted here never waits for a writer before it is refused.
  int descriptor = ::openat(descriptor_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return Failure{from_errno(errno)};
  InputFile file(descriptor);
  struct stat metadata {};
  if (::fstat(descriptor, &metadata) != 0) return Failure{from_errno(errno)};
  if (!S_ISREG(metadata.st_mode)) return Failure{IoFailure{0, "not a regular file"}};
  return file;
}

// Both names are in this directory; renameat replaces an existing `to` in one step.
Result<void, IoFailure> Directory::rename_over(const std::string& from, const std::string& to) const {
  if (::renameat(descriptor_, from.c_str(), descriptor_, to.c_str()) != 0) return Failure{from_errno(errno)};
  return {};
}

void Directory::remove(const std::string& name) const { ::unlinkat(descriptor_, name.c_str(), 0); }

void Directory::remove_empty_directory(const std::string& name) const {
  ::unlinkat(descriptor_, name.c_str(), AT_REMOVEDIR);
}

Result<void, IoFailure> Directory::sync() const {
  if (::fsync(descriptor_) != 0) return Failure{from_errno(errno)};
  return {};
}

// O_NOFOLLOW refuses a link at the lock path, and LOCK_NB makes flock fail at once instead of
// waiting; an interrupted call is retried. errno is captured before close(), which could overwrite
// it.
Result<ExclusiveFileLock, IoFailure> ExclusiveFileLock::try_acquire(const std::filesystem::path& path) {
  int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor < 0) return Failure{from_errno(errno)};
  int locked;
  do {
    locked = ::flock(descriptor, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    IoFailure failure = from_errno(errno);
    ::close(descriptor);
    return Failure{failure};
  }
  return ExclusiveFileLock(descriptor);
}

ExclusiveFileLock::ExclusiveFileLock(ExclusiveFileLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

ExclusiveFileLock& ExclusiveFileLock::operator=(ExclusiveFileLock&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

// Closing the only descriptor of the open file description releases its lock.
ExclusiveFileLock::~ExclusiveFileLock() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace quillmere::file_io
