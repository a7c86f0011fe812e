#include "patcher/install.h"

#include <cerrno>
#include <optional>

#include "patcher/delta.h"
#include "patcher/file_io.h"
#include "patcher/http_client.h"
#include "patcher/locations.h"
#include "patcher/manifest.h"
#include "patcher/verify.h"

namespace quillmere {
namespace {

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xe ? 3 : (byte >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    std::uint32_t code = length == 1 ? byte : byte & (0x7f >> length);
    for (std::size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = (code << 6) | (next & 0x3f);
    }
    bool overlong = (length == 2 && code < 0x80) || (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
    i += length;
  }
  return true;
}

// curl hands over the body in pieces of 16 KiB at most; gathering them into larger pieces means
// sixteen times fewer writes and progress events for the page to take in.
constexpr std::size_t kPieceBytes = 256 * 1024;

// Downloads one file into its temporary file and moves it into place once its digest matches.
class FileDownload {
 public:
  FileDownload(PatcherHost& host, http::Client& client, const ManifestFile& file, ProgressEvent& progress)
      : host_(host), client_(client), file_(file), progress_(progress) {}

  PatcherResult<void> run(const std::filesystem::path& install_root) {
    // Every step goes through the destination's directory, reached without following a link, so that a link
    // planted on the way or in place of the temporary file never carries the download outside the root.
    const std::filesystem::path relative(file_.path);
    auto directory = file_io::Directory::open_beneath(install_root, relative.parent_path());
    if (!directory) return Failure{file_io::with_disk_full_rule(directory.error())};
    const std::string name = relative.filename().string();
    const std::string temporary = temporary_path(name).string();
    // Created before the request, so a failed request leaves an empty temporary file behind.
    auto output = directory->replace_file(temporary);
    if (!output) return Failure{file_io::with_disk_full_rule(output.error())};

    progress_.file = file_.path;
    progress_.downloaded = 0;
    progress_.total = file_.size;
    Sha256 hash;
    std::string piece;
    piece.reserve(kPieceBytes);
    // Each piece is hashed, written and announced before more of the body is taken in.
    auto take_piece = [&] {
      hash.update(piece);
      if (auto written = output->write_all(piece); !written) {
        write_failure_ = written.error();
        return false;
      }
      progress_.downloaded += piece.size();
      progress_.overall_downloaded += piece.size();
      host_.emit("patcher:progress", to_json(progress_));
      piece.clear();
      return true;
    };
    auto received = client_.get(file_.url, file_.size, [&](std::span<const char> bytes) {
      piece.append(bytes.data(), bytes.size());
      return piece.size() < kPieceBytes || take_piece();
    });
    if (received && !piece.empty()) take_piece();
    if (write_failure_) return Failure{file_io::with_disk_full_rule(*write_failure_)};
    if (!received && received.error().body_too_large) {
      // A server that sends more than the manifest promised is not sending this release's file; what it
      // sent so far is of no use to a later run either.
      directory->remove(temporary);
      return Failure{PatcherError(error::Http{"response body for " + file_.path + " larger than its manifest size (" +
                                              std::to_string(file_.size) + " bytes)"})};
    }
    if (!received) return Failure{PatcherError(error::Http{received.error().description})};
    if (auto closed = output->close(); !closed) return Failure{file_io::with_disk_full_rule(closed.error())};

    // A bad file is dropped and the old one stays.
    std::string computed = hash.finish_hex();
    if (computed != file_.sha256) {
      directory->remove(temporary);
      return Failure{PatcherError(error::ChecksumMismatch{file_.path, computed, file_.sha256})};
    }
    // A matching digest with another size would pass here and leave the status reading "outdated" for ever.
    if (progress_.downloaded != file_.size) {
      directory->remove(temporary);
      return Failure{PatcherError(error::Io{"size mismatch on " + file_.path + " (got " +
                                            std::to_string(progress_.downloaded) + " bytes, expected " +
                                            std::to_string(file_.size) + ")"})};
    }
    // Same directory, so the rename swaps the content at once: never a mixture of old and new.
    if (auto renamed = directory->rename_over(temporary, name); !renamed) {
      return Failure{file_io::with_disk_full_rule(renamed.error())};
    }
    return {};
  }

 private:
  PatcherHost& host_;
  http::Client& client_;
  const ManifestFile& file_;
  ProgressEvent& progress_;
  std::optional<file_io::IoFailure> write_failure_;
};

// Two runs at once would truncate each other's temporary files, and the one that finished would report a
// corrupted file as installed; so a second run, from this process or another, is refused at once.
PatcherResult<file_io::ExclusiveFileLock> lock_installation(const PatcherHost& host) {
  auto path = install_lock_path(host);
  if (!path) return Failure{std::move(path).error()};
  if (auto created = file_io::create_directories(path->parent_path()); !created) {
    return Failure{file_io::with_disk_full_rule(created.error())};
  }
  auto lock = file_io::ExclusiveFileLock::try_acquire(*path);
  if (!lock && lock.error().code == EWOULDBLOCK) {
    return Failure{PatcherError(error::Io{"another installation is running"})};
  }
  if (!lock) return Failure{file_io::with_disk_full_rule(lock.error())};
  return std::move(lock).value();
}

}  // namespace

std::filesystem::path temporary_path(const std::filesystem::path& destination) {
  const std::string name = destination.filename().string();
  auto dot = name.rfind('.');
  bool has_extension = dot != std::string::npos && dot != 0;
  std::string temporary_name;
  if (has_extension && is_valid_utf8(std::string_view(name).substr(dot + 1))) {
    temporary_name = name + ".part";
  } else if (has_extension) {
    temporary_name = name.substr(0, dot) + ".tmp.part";
  } else {
    temporary_name = name + ".tmp.part";
  }
  return destination.parent_path() / temporary_name;
}

PatcherResult<void> patcher_install(PatcherHost& host) {
  auto manifest = fetch_manifest(host);
  if (!manifest) return Failure{std::move(manifest).error()};
  // Taken once the manifest is in, so that a build without a content server still touches no disk.
  auto lock = lock_installation(host);
  if (!lock) return Failure{std::move(lock).error()};
  auto root = install_root(host);
  if (!root) return Failure{std::move(root).error()};
  if (auto created = file_io::create_directories(*root); !created) {
    return Failure{file_io::with_disk_full_rule(created.error())};
  }

  auto changed = diff_manifest(*root, *manifest);
  // Refused before any request, so a hostile manifest cannot make us write outside the install root.
  for (const ManifestFile& file : changed) {
    if (!is_safe_relative_path(file.path)) {
      return Failure{PatcherError(error::Io{"unsafe path in manifest: \"" + file.path + "\""})};
    }
  }

  ProgressEvent progress;
  progress.overall_total = sum_of_sizes(changed);

  auto client = http::Client::create({.whole_request_timeout = false});
  if (!client) return Failure{PatcherError(error::Http{client.error()})};

  TransferCounts transferred;
  for (const ManifestFile& file : changed) {
    // A file with a chunk index is built from the parts already on disk where there are any; whatever stands in
    // the way of that (no usable index, nothing local, a server without ranges) leaves it to the whole download.
    if (file.chunk_index) {
      auto placed = delta::place_by_delta(host, *client, file, *root, progress, transferred);
      if (!placed) return Failure{std::move(placed).error()};
      if (*placed == delta::Outcome::Placed) continue;
    }
    if (auto placed = FileDownload(host, *client, file, progress).run(*root); !placed) {
      return Failure{std::move(placed).error()};
    }
    transferred.fetched_bytes += progress.downloaded;
  }
  host.report_transfer(transferred);

  if (auto recorded = write_install_state(host, InstallState{manifest->version}); !recorded) {
    return Failure{std::move(recorded).error()};
  }
  host.emit("patcher:done", to_json_string(manifest->version));
  return {};
}

}  // namespace quillmere
