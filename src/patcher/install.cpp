#include "patcher/install.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <variant>

#include "core/json_text.h"
#include "patcher/delta.h"
#include "patcher/file_io.h"
#include "patcher/http_client.h"
#include "patcher/kept_chunk_indexes.h"
#include "patcher/locations.h"
#include "patcher/manifest.h"
#include "patcher/ordered_worker.h"
#include "patcher/temporary_path.h"
#include "patcher/transfer_rate.h"
#include "patcher/verify.h"

namespace quillmere {
namespace {

// curl hands over the body in pieces of 16 KiB at most; gathering them into larger pieces means
// sixteen times fewer writes and progress events for the page to take in.
constexpr std::size_t kPieceBytes = 256 * 1024;
// Enough files at once to hide the round trips of many small files behind one another.
constexpr std::size_t kParallelTransfers = 8;
// Received bytes waiting to be hashed and written. The network waits while this much is queued, so memory stays
// bounded however fast the link and however slow the disk.
constexpr std::size_t kHandOffBytes = 8 * 1024 * 1024;
// The digest of the file a temporary file is becoming, kept on the temporary file itself so that it vanishes with
// it and can never describe another file. Only a temporary file that carries this release's digest is resumed.
constexpr const char* kTargetDigestAttribute = "user.quillmere.target-sha256";

// One file on its way from the network to its place. Once handed to the writer, everything but `file` is the
// writer's alone.
struct PartFile {
  PartFile(const ManifestFile& file, std::string name, file_io::Directory directory, file_io::OutputFile output,
           std::uint64_t on_disk)
      : file(file),
        name(std::move(name)),
        temporary(temporary_path(this->name).string()),
        directory(std::move(directory)),
        output(std::move(output)),
        on_disk(on_disk) {}

  const ManifestFile& file;
  const std::string name;
  const std::string temporary;
  file_io::Directory directory;
  file_io::OutputFile output;
  const std::uint64_t on_disk;  // bytes the temporary file held when the rest was asked for
  Sha256 hash;
  std::uint64_t written = 0;  // bytes in the temporary file, all of them hashed
  // Set by either step of the writer, read by both.
  std::atomic<bool> failed = false;
};
using PartPtr = std::shared_ptr<PartFile>;

// The answer's headers are in: carry on after the bytes on disk, or start over from an empty file.
struct StartJob {
  PartPtr part;
  http::BodyExtent extent;
};
struct PieceJob {
  PartPtr part;
  std::string bytes;
};
// The body is complete: verify, then move into place.
struct FinishJob {
  PartPtr part;
};
// The transfer failed: the temporary file stays for a later run unless its bytes are of no use.
struct AbandonJob {
  PartPtr part;
  bool remove = false;
};
using Job = std::variant<StartJob, PieceJob, FinishJob, AbandonJob>;

// Hashes, writes, verifies and places files beside the transfer, so that the digest costs it nothing: one thread
// hashes each piece while another writes the one before, and a file is placed only once both are done with it.
// Each file's jobs are done in the order they were handed over.
class Writer {
 public:
  explicit Writer(std::function<void(PatcherError)> fail)
      : fail_(std::move(fail)),
        writing_(
            [this](Job& job) {
              std::visit([this](auto& j) { write(j); }, job);
              recycle(job);
            },
            kHandOffBytes / 2),
        hashing_(
            [this](Job& job) {
              std::visit([this](auto& j) { hash(j); }, job);
              const std::size_t bytes = bytes_of(job);
              writing_.hand_over(std::move(job), bytes);
            },
            kHandOffBytes / 2) {}

  // Waits while the queue is full.
  void hand_over(Job job) {
    const std::size_t bytes = bytes_of(job);
    hashing_.hand_over(std::move(job), bytes);
  }

  // An empty buffer for a piece: one the writer is done with where there is one, so that the pieces cycle
  // through the same few buffers instead of the allocator's.
  std::string take_buffer() {
    std::lock_guard lock(spare_mutex_);
    if (spare_.empty()) {
      std::string fresh;
      fresh.reserve(kPieceBytes);
      return fresh;
    }
    std::string buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
  }

  // Waits until every job handed over so far is done.
  void drain() {
    hashing_.drain();
    writing_.drain();
  }

  std::uint64_t placed_bytes() const { return placed_bytes_; }
  std::size_t placed_files() const { return placed_files_; }

 private:
  static std::size_t bytes_of(const Job& job) {
    return std::holds_alternative<PieceJob>(job) ? std::get<PieceJob>(job).bytes.size() : 0;
  }

  void recycle(Job& job) {
    auto* piece = std::get_if<PieceJob>(&job);
    if (!piece || piece->bytes.capacity() < kPieceBytes) return;
    piece->bytes.clear();
    std::lock_guard lock(spare_mutex_);
    spare_.push_back(std::move(piece->bytes));
  }

  void fail(PartFile& part, PatcherError error) {
    part.failed = true;
    fail_(std::move(error));
  }

  void hash(StartJob& job) {
    PartFile& part = *job.part;
    if (job.extent == http::BodyExtent::Whole) return;
    // The digest goes on over the bytes already on disk, read back once.
    auto read = part.output.read_start(part.on_disk, [&](std::span<const char> bytes) { part.hash.update(bytes); });
    if (!read) fail(part, file_io::with_disk_full_rule(read.error()));
  }
  void hash(PieceJob& job) {
    if (!job.part->failed) job.part->hash.update(job.bytes);
  }
  void hash(FinishJob&) {}
  void hash(AbandonJob&) {}

  void write(StartJob& job) {
    PartFile& part = *job.part;
    if (job.extent == http::BodyExtent::Range) {
      part.written = part.on_disk;
      return;
    }
    if (part.on_disk > 0) {
      if (auto emptied = part.output.truncate(); !emptied)
        return fail(part, file_io::with_disk_full_rule(emptied.error()));
    }
  }

  void write(PieceJob& job) {
    PartFile& part = *job.part;
    if (part.failed) return;
    if (auto written = part.output.write_all(job.bytes); !written) {
      return fail(part, file_io::with_disk_full_rule(written.error()));
    }
    part.written += job.bytes.size();
  }

  void write(FinishJob& job) {
    PartFile& part = *job.part;
    const ManifestFile& file = part.file;
    if (part.failed) return;
    // The placed file is a game file like any other, with no mark of the download it came from.
    part.output.remove_attribute(kTargetDigestAttribute);
    if (auto closed = part.output.close(); !closed) return fail(part, file_io::with_disk_full_rule(closed.error()));
    // A bad file is dropped and the old one stays. Every piece of the file was hashed before this job left the
    // hashing step.
    std::string computed = part.hash.finish_hex();
    if (computed != file.sha256) {
      part.directory.remove(part.temporary);
      return fail(part, PatcherError(error::ChecksumMismatch{file.path, computed, file.sha256}));
    }
    // A matching digest with another size would pass here and leave the status reading "outdated" for ever.
    if (part.written != file.size) {
      part.directory.remove(part.temporary);
      return fail(part,
                  PatcherError(error::Io{"size mismatch on " + file.path + " (got " + std::to_string(part.written) +
                                         " bytes, expected " + std::to_string(file.size) + ")"}));
    }
    // Same directory, so the rename swaps the content at once: never a mixture of old and new.
    if (auto renamed = part.directory.rename_over(part.temporary, part.name); !renamed) {
      return fail(part, file_io::with_disk_full_rule(renamed.error()));
    }
    placed_bytes_ += part.written;
    ++placed_files_;
  }

  void write(AbandonJob& job) {
    if (job.remove) job.part->directory.remove(job.part->temporary);
  }

  std::function<void(PatcherError)> fail_;
  std::atomic<std::uint64_t> placed_bytes_ = 0;
  std::atomic<std::size_t> placed_files_ = 0;
  std::mutex spare_mutex_;
  std::vector<std::string> spare_;
  // Declared in this order so that the hashing step, which hands over to the writing one, stops first.
  OrderedWorker<Job> writing_;
  OrderedWorker<Job> hashing_;
};

using ChangedFiles = std::vector<std::reference_wrapper<const ManifestFile>>;

// Files whose destination or temporary name another changed file also uses ("x" beside "x.tmp", or "d" beside
// "d.part") never run side by side, so that a rename only ever moves the renaming download's own verified bytes:
// they wait for a later round. Each round keeps manifest order.
std::vector<ChangedFiles> rounds_without_shared_names(const ChangedFiles& changed) {
  std::vector<ChangedFiles> rounds;
  ChangedFiles remaining = changed;
  while (!remaining.empty()) {
    std::set<std::string> used;
    ChangedFiles round, later;
    for (const ManifestFile& file : remaining) {
      std::string temporary = temporary_path(file.path).string();
      if (used.contains(file.path) || used.contains(temporary)) {
        later.push_back(file);
        continue;
      }
      used.insert(file.path);
      used.insert(std::move(temporary));
      round.push_back(file);
    }
    rounds.push_back(std::move(round));
    remaining = std::move(later);
  }
  return rounds;
}

// A temporary file that an earlier run left for `file`, open for writing, with the number of bytes it holds:
// only one that carries this file's digest and holds part of it is ever continued.
struct ResumablePart {
  file_io::OutputFile output;
  std::uint64_t bytes = 0;
};
std::optional<ResumablePart> resumable_part(const file_io::Directory& directory, const std::string& temporary,
                                            const ManifestFile& file) {
  auto existing = directory.open_existing(temporary);
  if (!existing || existing->attribute(kTargetDigestAttribute) != file.sha256) return std::nullopt;
  auto size = existing->size();
  if (!size || *size == 0 || *size >= file.size) return std::nullopt;
  return ResumablePart{std::move(existing).value(), *size};
}

std::uint64_t resumable_bytes(const std::filesystem::path& install_root, const ManifestFile& file) {
  const std::filesystem::path relative(file.path);
  auto directory = file_io::Directory::open_beneath(install_root, relative.parent_path());
  if (!directory) return 0;
  auto part = resumable_part(*directory, temporary_path(relative.filename().string()).string(), file);
  return part ? part->bytes : 0;
}

// Downloads the changed files several at a time. The network thread only receives and announces; the writer
// hashes and writes beside it, and nothing is moved into place before its digest matched.
class Download {
 public:
  // Counts on from `so_far`, the progress of the files placed before this download.
  Download(PatcherHost& host, http::Client& client, const std::filesystem::path& install_root, ProgressEvent so_far,
           Cancellation::Watch cancel)
      : host_(host), client_(client), install_root_(install_root), cancel_(cancel), overall_(std::move(so_far)) {}

  PatcherResult<void> run(const ChangedFiles& changed) {
    std::optional<Writer> writer;
    try {
      writer.emplace([this](PatcherError error) { fail(std::move(error)); });
    } catch (const std::system_error&) {
      return Failure{PatcherError(error::Io{"background task failed"})};
    }
    writer_ = &*writer;
    // A stop asked by the player ends the transfers at once, and any wait for the download limit with them.
    WakeOnCancel waking(host_.install_cancellation(), [this] {
      client_.wake();
      if (const auto& limit = client_.options().rate_limit) limit->interrupt();
    });
    for (const ChangedFiles& round : rounds_without_shared_names(changed)) {
      for (const ManifestFile& file : round) pending_.push_back({file});
      client_.get_parallel({.max_parallel = kParallelTransfers,
                            .next = [this] { return next_transfer(); },
                            .go_on = [this] { return !stopping(); }});
      writer->drain();
      if (stopping()) break;
    }
    writer->drain();
    placed_bytes_ = writer->placed_bytes();
    placed_files_ = writer->placed_files();
    std::lock_guard lock(mutex_);
    if (failure_) return Failure{std::move(*failure_)};
    return {};
  }

  // Bytes that came over the network, and bytes of resumed temporary files that did not have to.
  std::uint64_t fetched_bytes() const { return fetched_; }
  std::uint64_t resumed_bytes() const { return resumed_; }
  std::uint64_t placed_bytes() const { return placed_bytes_; }
  std::size_t placed_files() const { return placed_files_; }

 private:
  struct Pending {
    std::reference_wrapper<const ManifestFile> file;
    bool may_resume = true;
  };

  bool failed() {
    std::lock_guard lock(mutex_);
    return failure_.has_value();
  }
  // A transfer stopped by the player keeps its temporary file for the next run, as a broken one does.
  bool stopping() { return cancel_.requested() || failed(); }

  // The first failure ends the run; later ones are its consequences.
  void fail(PatcherError error) {
    {
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::move(error);
    }
    client_.wake();
  }

  // The temporary file to write into: the one already there when it carries this file's digest and holds part of
  // it, else a new empty one.
  PatcherResult<PartPtr> open_part(const ManifestFile& file, bool may_resume) {
    // Every step goes through the destination's directory, reached without following a link, so that a link
    // planted on the way or in place of the temporary file never carries the download outside the root.
    const std::filesystem::path relative(file.path);
    auto directory = file_io::Directory::open_beneath(install_root_, relative.parent_path());
    if (!directory) return Failure{file_io::with_disk_full_rule(directory.error())};
    std::string name = relative.filename().string();
    std::string temporary = temporary_path(name).string();
    if (may_resume) {
      if (auto part = resumable_part(*directory, temporary, file)) {
        return std::make_shared<PartFile>(file, std::move(name), std::move(*directory), std::move(part->output),
                                          part->bytes);
      }
    }
    // Created before the request, so a failed request leaves an empty temporary file behind.
    auto output = directory->replace_file(temporary);
    if (!output) return Failure{file_io::with_disk_full_rule(output.error())};
    output->set_attribute(kTargetDigestAttribute, file.sha256);
    return std::make_shared<PartFile>(file, std::move(name), std::move(*directory), std::move(*output), 0);
  }

  std::optional<http::Transfer> next_transfer() {
    if (pending_.empty() || stopping()) return std::nullopt;
    Pending pending = pending_.front();
    pending_.pop_front();
    const ManifestFile& file = pending.file;
    auto opened = open_part(file, pending.may_resume);
    if (!opened) {
      fail(std::move(opened).error());
      return std::nullopt;
    }
    PartPtr part = std::move(*opened);
    std::uint64_t first = part->on_disk;

    // What the network thread keeps of this transfer.
    struct Receiving {
      std::string piece;  // gathered until it is worth handing over
      std::uint64_t downloaded = 0;
    };
    auto state = std::make_shared<Receiving>();
    auto hand_over_piece = [this, part, state] {
      auto& [piece, downloaded] = *state;
      downloaded += piece.size();
      overall_.overall_downloaded += piece.size();
      fetched_ += piece.size();
      announce(part->file, downloaded);
      writer_->hand_over(PieceJob{part, std::move(piece)});
      piece = writer_->take_buffer();
    };
    http::GetRequest request{.url = file.url, .max_body_bytes = file.size, .range = {}, .on_extent = {}, .go_on = {}};
    if (first > 0) request.range = http::ByteRange{first, file.size - 1};
    request.on_extent = [this, part, state](http::BodyExtent extent) {
      if (extent == http::BodyExtent::Range) {
        // What is on disk counts as received, so the bar starts where the last run stopped.
        state->downloaded = part->on_disk;
        overall_.overall_downloaded += part->on_disk;
        resumed_ += part->on_disk;
      }
      state->piece = writer_->take_buffer();
      writer_->hand_over(StartJob{part, extent});
      return !stopping();
    };
    auto receive = [this, state, hand_over_piece](std::span<const char> bytes) {
      std::string& piece = state->piece;
      // A piece never outgrows its buffer, so that the buffers stay the same size as they cycle.
      if (!piece.empty() && piece.size() + bytes.size() > piece.capacity()) hand_over_piece();
      piece.append(bytes.data(), bytes.size());
      if (piece.size() >= kPieceBytes) hand_over_piece();
      return !stopping();
    };
    auto finish = [this, part, state, hand_over_piece, pending](Result<http::BodyExtent, http::GetFailure> outcome) {
      if (outcome) {
        if (!state->piece.empty()) hand_over_piece();
        writer_->hand_over(FinishJob{part});
        return;
      }
      const http::GetFailure& failure = outcome.error();
      if (failure.range_refused) {
        // The server will not serve the rest of this file: start it again from its first byte, once.
        writer_->hand_over(AbandonJob{part});
        pending_.push_front({pending.file, false});
        return;
      }
      // A server that sends more than the manifest promised is not sending this release's file; what it
      // sent so far is of no use to a later run either.
      writer_->hand_over(AbandonJob{part, failure.body_too_large});
      if (failure.stopped_by_receiver) return;  // stopped for a failure already recorded
      const ManifestFile& file = part->file;
      fail(failure.body_too_large
               ? PatcherError(error::Http{"response body for " + file.path + " larger than its manifest size (" +
                                          std::to_string(file.size) + " bytes)"})
               : PatcherError(error::Http{failure.description}));
    };
    return http::Transfer{std::move(request), std::move(receive), std::move(finish)};
  }

  void announce(const ManifestFile& file, std::uint64_t downloaded) {
    overall_.file = file.path;
    overall_.downloaded = downloaded;
    overall_.total = file.size;
    host_.report_progress(overall_);
  }

  PatcherHost& host_;
  http::Client& client_;
  const std::filesystem::path& install_root_;
  const Cancellation::Watch cancel_;
  Writer* writer_ = nullptr;
  std::deque<Pending> pending_;
  ProgressEvent overall_;  // the run's counts, and the file whose bytes came last
  // Kept by the network thread, read once the run is over.
  std::uint64_t fetched_ = 0;
  std::uint64_t resumed_ = 0;
  std::uint64_t placed_bytes_ = 0;
  std::size_t placed_files_ = 0;
  std::mutex mutex_;
  std::optional<PatcherError> failure_;
};

// The host as the transfers see it: every progress report also carries the speed and the time left.
class TimedProgressHost final : public PatcherHost {
 public:
  explicit TimedProgressHost(PatcherHost& host) : host_(host) {}

  std::string_view api_base_url() const override { return host_.api_base_url(); }
  std::string_view manifest_public_key() const override { return host_.manifest_public_key(); }
  Result<std::filesystem::path, std::string> app_data_dir() const override { return host_.app_data_dir(); }
  Result<std::filesystem::path, std::string> app_config_dir() const override { return host_.app_config_dir(); }
  void emit(std::string_view event, const std::string& payload_json) noexcept override {
    host_.emit(event, payload_json);
  }
  std::optional<std::uint64_t> download_limit() const override { return host_.download_limit(); }
  std::optional<std::uint64_t> free_space(const std::filesystem::path& directory) const override {
    return host_.free_space(directory);
  }
  Cancellation& install_cancellation() noexcept override { return host_.install_cancellation(); }
  void report_transfer(const TransferCounts& counts) noexcept override { host_.report_transfer(counts); }

  // Reports come one at a time: from the run's thread while it builds files from deltas, then from the network
  // thread of the whole downloads.
  void report_progress(const ProgressEvent& progress) override {
    const auto now = TransferRate::Clock::now();
    rate_.record(progress.overall_downloaded, now);
    ProgressEvent timed = progress;
    timed.bytes_per_second = rate_.bytes_per_second(now);
    std::uint64_t left =
        progress.overall_total > progress.overall_downloaded ? progress.overall_total - progress.overall_downloaded : 0;
    timed.seconds_left = rate_.seconds_left(left, now);
    host_.report_progress(timed);
  }

 private:
  PatcherHost& host_;
  TransferRate rate_;
};

// Two runs at once would truncate each other's temporary files, and the one that finished would report a
// corrupted file as installed; so a second run, from this process or another, is refused at once.
PatcherResult<file_io::ExclusiveFileLock> lock_installation(const PatcherHost& host) {
  auto lock = try_lock_installation(host);
  if (!lock) return Failure{std::move(lock).error()};
  if (!*lock) return Failure{PatcherError(error::Io{"another installation is running"})};
  return std::move(**lock);
}

// A stopped run reports what it leaves towards this release: the files it placed and the temporary files that
// the next run continues from.
Cancelled cancelled_with(std::uint64_t placed_bytes, const std::filesystem::path& install_root,
                         const ChangedFiles& changed) {
  Cancelled cancelled{placed_bytes};
  for (const ManifestFile& file : changed) cancelled.kept_bytes += resumable_bytes(install_root, file);
  return cancelled;
}

}  // namespace

std::uint64_t bytes_to_write(const std::filesystem::path& install_root,
                             std::span<const std::reference_wrapper<const ManifestFile>> changed) {
  std::uint64_t needed = sum_of_sizes(changed);
  for (const ManifestFile& file : changed) needed -= resumable_bytes(install_root, file);
  return needed;
}

std::string to_json(const DiskSpaceShortfall& shortfall) {
  return to_compact_json(
      nlohmann::ordered_json{{"needed_bytes", shortfall.needed_bytes}, {"free_bytes", shortfall.free_bytes}});
}

std::string to_json(const InstallOutcome& outcome) {
  if (const auto* cancelled = std::get_if<Cancelled>(&outcome)) {
    return to_compact_json(nlohmann::ordered_json{{"cancelled", true}, {"kept_bytes", cancelled->kept_bytes}});
  }
  return "null";
}

PatcherResult<InstallOutcome> patcher_install(PatcherHost& player_host) {
  TimedProgressHost host(player_host);
  // Taken first, so that a Cancel pressed while the manifest is on its way still stops this run.
  const Cancellation::Watch cancel = host.install_cancellation().watch();
  auto manifest = fetch_current_manifest(host);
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
  // A disk that fills half-way would fail the run only after a long download; better to say so before the first
  // request. A file system that cannot tell its free space is left to the disk-full rule.
  const std::uint64_t needed = bytes_to_write(*root, changed);
  if (auto free = host.free_space(*root); free && needed > *free) {
    host.emit(kDiskSpaceEvent, to_json(DiskSpaceShortfall{needed, *free}));
    return Failure{PatcherError(error::InsufficientDiskSpace{})};
  }

  std::shared_ptr<RateLimiter> rate_limit;
  if (auto limit = host.download_limit()) rate_limit = std::make_shared<RateLimiter>(*limit);
  auto client = http::Client::create({.whole_request_timeout = false, .rate_limit = rate_limit});
  if (!client) return Failure{PatcherError(error::Http{client.error()})};

  auto app_data_dir = host.app_data_dir();
  if (!app_data_dir) return Failure{PatcherError(error::Io{app_data_dir.error()})};
  const KeptChunkIndexes kept(*app_data_dir);

  ProgressEvent progress;
  progress.overall_total = sum_of_sizes(changed);
  TransferCounts transferred;
  ChangedFiles whole;
  // For a file left to the whole download after its delta attempt fetched the index: the index if it was usable.
  std::map<std::string, std::optional<std::string>> tried_indexes;
  std::uint64_t placed_by_delta = 0;
  for (const ManifestFile& file : changed) {
    if (cancel.requested()) return InstallOutcome{cancelled_with(placed_by_delta, *root, changed)};
    // A file with a chunk index is built from the parts already on disk where there are any; whatever stands in
    // the way of that (no usable index, nothing local, a server without ranges) leaves it to the whole download.
    if (file.chunk_index) {
      auto attempt = delta::place_by_delta(host, *client, file, *root, kept, cancel, progress, transferred);
      if (!attempt) return Failure{std::move(attempt).error()};
      if (attempt->outcome == delta::Outcome::Stopped) {
        return InstallOutcome{cancelled_with(placed_by_delta, *root, changed)};
      }
      if (attempt->outcome == delta::Outcome::Placed) {
        placed_by_delta += file.size;
        continue;
      }
      if (attempt->outcome == delta::Outcome::Unavailable) tried_indexes[file.path] = std::move(attempt->index_bytes);
    }
    whole.push_back(file);
  }
  Download download(host, *client, *root, progress, cancel);
  if (auto downloaded = download.run(whole); !downloaded) return Failure{std::move(downloaded).error()};
  if (download.placed_files() < whole.size()) {
    return InstallOutcome{cancelled_with(placed_by_delta + download.placed_bytes(), *root, changed)};
  }
  transferred.fetched_bytes += download.fetched_bytes();
  transferred.reused_bytes += download.resumed_bytes();
  // Each file placed whole keeps its index for its next update, and one without a usable index forgets what an
  // earlier version left.
  for (const ManifestFile& file : whole) {
    std::optional<std::string> index_bytes;
    if (auto tried = tried_indexes.find(file.path); tried != tried_indexes.end()) {
      index_bytes = std::move(tried->second);
    } else if (file.chunk_index) {
      if (auto fetched = delta::fetch_chunk_index(*client, file)) index_bytes = std::move(fetched->bytes);
    }
    if (index_bytes) kept.keep(file.path, *index_bytes);
    else kept.forget(file.path);
  }
  host.report_transfer(transferred);

  // A manifest without a sequence (an unsigned release) never lowers the one recorded.
  std::optional<std::uint64_t> sequence = manifest->sequence;
  if (auto installed = read_installed_release(host); installed && !sequence) sequence = installed->sequence;
  if (auto kept = write_installed_release(host, {manifest->channel, sequence}); !kept) {
    return Failure{std::move(kept).error()};
  }
  if (auto recorded = write_install_state(host, InstallState{manifest->version}); !recorded) {
    return Failure{std::move(recorded).error()};
  }
  host.emit("patcher:done", to_json_string(manifest->version));
  return InstallOutcome{Completed{}};
}

}  // namespace quillmere
