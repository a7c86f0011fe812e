#include "patcher/delta.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "patcher/file_io.h"
#include "patcher/ordered_worker.h"
#include "patcher/temporary_path.h"
#include "patcher/verify.h"

namespace quillmere::delta {
namespace {

// Missing chunks next to one another are fetched in one request of up to this many bytes, and this many
// requests are in flight at once, so that a few round trips do not dominate and memory stays bounded: a range
// is held in memory from its arrival until it is written in its place.
constexpr std::uint64_t kMaxRangeBytes = 4 << 20;
constexpr std::size_t kRangesInFlight = 4;
// Local bytes are copied in pieces of this size, and progress is announced about every kPieceBytes placed.
constexpr std::size_t kCopyPieceBytes = 1 << 20;
constexpr std::size_t kPieceBytes = 256 * 1024;

struct RangeFailure {
  // The server answered with the whole file, or refused or misnamed the range: a whole download is the way.
  bool no_ranges = false;
  std::string description;
};

// Fetches the server's stretches of a plan, several at a time, each over a client of its own, and hands them
// over in file order. At most kRangesInFlight ranges are fetched or held ahead of the one being taken. Every byte
// received, whether its range was taken or not, is added to `received_bytes` once the fetcher is gone.
class RangeFetcher {
 public:
  RangeFetcher(std::string url, std::vector<Placement> ranges, http::ClientOptions client_options,
               std::uint64_t& received_bytes)
      : url_(std::move(url)),
        ranges_(std::move(ranges)),
        client_options_(std::move(client_options)),
        received_bytes_(received_bytes) {
    const std::size_t workers = std::min(kRangesInFlight, ranges_.size());
    for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
  }
  RangeFetcher(const RangeFetcher&) = delete;
  RangeFetcher& operator=(const RangeFetcher&) = delete;
  ~RangeFetcher() {
    stop();
    for (auto& worker : workers_) worker.join();
    received_bytes_ += received_;
  }

  // Ends every transfer at once, a wait on a silent server included; safe from any thread.
  void stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (http::Client* client : clients_) client->wake();
    changed_.notify_all();
  }

  // The bytes of the next range in file order, once they are all in; a failure without description once stopped.
  Result<std::string, RangeFailure> take_next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopping_ || done_.contains(taken_); });
    if (stopping_) return Failure{RangeFailure{}};
    auto fetched = std::move(done_.extract(taken_).mapped());
    ++taken_;
    changed_.notify_all();
    return fetched;
  }

 private:
  void work() {
    auto client = http::Client::create(client_options_);
    if (client) {
      std::lock_guard lock(mutex_);
      clients_.push_back(&*client);
    }
    for (;;) {
      std::size_t index;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || next_ == ranges_.size() || next_ < taken_ + kRangesInFlight; });
        if (stopping_ || next_ == ranges_.size()) break;
        index = next_++;
      }
      Result<std::string, RangeFailure> fetched =
          client ? fetch(*client, ranges_[index])
                 : Failure{RangeFailure{.no_ranges = false, .description = client.error()}};
      {
        std::lock_guard lock(mutex_);
        done_.emplace(index, std::move(fetched));
      }
      changed_.notify_all();
    }
    std::lock_guard lock(mutex_);
    if (client) std::erase(clients_, &*client);
  }

  Result<std::string, RangeFailure> fetch(http::Client& client, const Placement& range) {
    std::string bytes;
    bytes.reserve(range.length);
    bool whole = false;
    auto received = client.get(
        http::GetRequest{
            .url = url_,
            .max_body_bytes = range.length,
            .range = http::ByteRange{range.offset, range.offset + range.length - 1},
            .on_extent = [&whole](http::BodyExtent extent) { return !(whole = extent == http::BodyExtent::Whole); },
            .go_on = [this] { return !stopping_now(); },
        },
        [&](std::span<const char> piece) {
          if (stopping_now()) return false;
          bytes.append(piece.data(), piece.size());
          received_ += piece.size();
          return true;
        });
    // A server that answers with the whole file, or refuses or misnames the range, gets the whole download
    // instead, which is bounded by the file's size and judged by its digest like any other.
    if (whole || (!received && received.error().range_refused)) {
      return Failure{RangeFailure{.no_ranges = true, .description = {}}};
    }
    if (!received) return Failure{RangeFailure{.no_ranges = false, .description = received.error().description}};
    if (bytes.size() != range.length) {
      return Failure{RangeFailure{.no_ranges = false, .description = "error decoding response body"}};
    }
    return bytes;
  }

  bool stopping_now() {
    std::lock_guard lock(mutex_);
    return stopping_;
  }

  const std::string url_;
  const std::vector<Placement> ranges_;
  const http::ClientOptions client_options_;
  std::uint64_t& received_bytes_;
  std::atomic<std::uint64_t> received_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::size_t next_ = 0;   // the next range a worker takes up
  std::size_t taken_ = 0;  // the next range handed over
  std::map<std::size_t, Result<std::string, RangeFailure>> done_;
  std::vector<http::Client*> clients_;  // the workers' clients, while they work
  std::vector<std::thread> workers_;
};

// Hashes pieces on a thread of its own, in the order they come, so that hashing the new file overlaps reading
// and writing it. Hashed pieces come back as spares to read the next ones into.
class BackgroundSha256 {
 public:
  // Waits while a few pieces' worth is still waiting, so that memory stays bounded.
  void add(std::string piece) {
    const std::size_t bytes = piece.size();
    worker_.hand_over(std::move(piece), bytes);
  }
  std::string spare() {
    std::lock_guard lock(spares_mutex_);
    if (spares_.empty()) return {};
    std::string piece = std::move(spares_.back());
    spares_.pop_back();
    return piece;
  }
  std::string finish_hex() {
    worker_.drain();
    return hash_.finish_hex();
  }

 private:
  static constexpr std::size_t kWaitingPieces = 4;

  void hash(std::string& piece) {
    hash_.update(piece);
    std::lock_guard lock(spares_mutex_);
    if (spares_.size() < kWaitingPieces) spares_.push_back(std::move(piece));
  }

  Sha256 hash_;
  std::mutex spares_mutex_;
  std::vector<std::string> spares_;
  OrderedWorker<std::string> worker_{[this](std::string& piece) { hash(piece); }, kWaitingPieces* kCopyPieceBytes};
};

// Counts the bytes placed in the new file, from whichever thread places them, and announces progress about every
// kPieceBytes.
class PlacedProgress {
 public:
  PlacedProgress(PatcherHost& host, ProgressEvent& progress) : host_(host), progress_(progress) {}

  void add(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    progress_.downloaded += bytes;
    progress_.overall_downloaded += bytes;
    unannounced_ += bytes;
    if (unannounced_ >= kPieceBytes) announce_locked();
  }

  void announce() {
    std::lock_guard lock(mutex_);
    announce_locked();
  }

 private:
  void announce_locked() {
    if (unannounced_ == 0) return;
    host_.report_progress(progress_);
    unannounced_ = 0;
  }

  PatcherHost& host_;
  ProgressEvent& progress_;
  std::mutex mutex_;
  std::uint64_t unannounced_ = 0;
};

// Copies each chunk of the new file that an old file holds into its place as the old file is cut, so that the old
// file is read once: the chunks it holds are written while it is read, and only what it lacks is left to fill.
class CopyWhileCutting {
 public:
  CopyWhileCutting(const ChunkIndex& target, const file_io::OutputFile& output, PlacedProgress& placed,
                   Cancellation::Watch cancel)
      : target_(target), output_(output), placed_(placed), cancel_(cancel), written_(target.chunks.size()) {
    for (std::size_t i = 0; i < target.chunks.size(); ++i) {
      const chunking::Chunk& chunk = target.chunks[i];
      places_[ChunkKey{chunk.sha256, chunk.length}].push_back(i);
    }
  }

  // Cuts `source`, copying as it goes. A source that cannot be read to its end still gives what was copied from
  // it; a failed write, or a stop asked by the player, ends the copying.
  void copy_from(const file_io::InputFile& source) {
    if (cancel_.requested() || write_failure_) return;
    (void)chunking::chunk_file(
        source, target_.parameters,
        [this](const chunking::Chunk& chunk, std::span<const unsigned char> bytes) { return copy(chunk, bytes); });
  }

  const std::optional<file_io::IoFailure>& write_failure() const { return write_failure_; }
  // Which chunks of the new file are in place, by their place in its index.
  const std::vector<bool>& written() const { return written_; }

 private:
  bool copy(const chunking::Chunk& chunk, std::span<const unsigned char> bytes) {
    auto found = places_.find(ChunkKey{chunk.sha256, chunk.length});
    if (found == places_.end()) return !cancel_.requested();
    // Claimed before the write, so that a stretch both halves of a file cut is written once.
    std::vector<std::size_t> claimed;
    {
      std::lock_guard lock(mutex_);
      if (write_failure_) return false;
      for (std::size_t i : found->second) {
        if (!written_[i]) claimed.push_back(i);
        written_[i] = true;
      }
    }
    const std::span<const char> piece(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (std::size_t i : claimed) {
      if (auto wrote = output_.write_all_at(target_.chunks[i].offset, piece); !wrote) {
        std::lock_guard lock(mutex_);
        if (!write_failure_) write_failure_ = wrote.error();
        return false;
      }
      placed_.add(piece.size());
    }
    return !cancel_.requested();
  }

  const ChunkIndex& target_;
  const file_io::OutputFile& output_;
  PlacedProgress& placed_;
  const Cancellation::Watch cancel_;
  std::unordered_map<ChunkKey, std::vector<std::size_t>, ChunkKeyHash> places_;
  std::mutex mutex_;
  std::vector<bool> written_;
  std::optional<file_io::IoFailure> write_failure_;
};

// Fills the new file front to back where the plan says. When the whole file's digest decides, every byte also goes
// to it in file order, stretches written earlier read back for it. When every chunk was checked against the index
// before it was written, the stretches already written are passed over.
class Assembly {
 public:
  Assembly(const file_io::OutputFile& output, const file_io::InputFile& written_so_far, PlacedProgress& placed,
           bool taking_digest)
      : output_(output), written_so_far_(written_so_far), placed_(placed) {
    if (taking_digest) hash_.emplace();
  }

  // Somewhere to read the next piece into.
  std::string spare_piece() { return hash_ ? hash_->spare() : std::string(); }

  Result<void, file_io::IoFailure> place(std::string piece) {
    if (auto written = output_.write_all_at(offset_, piece); !written) return written;
    placed_.add(piece.size());
    offset_ += piece.size();
    if (hash_) hash_->add(std::move(piece));
    return {};
  }

  Result<void, file_io::IoFailure> pass_written(std::string piece) {
    if (auto read = written_so_far_.read_exactly_at(offset_, piece); !read) return read;
    offset_ += piece.size();
    hash_->add(std::move(piece));
    return {};
  }
  void skip_written(std::uint64_t length) { offset_ += length; }

  bool taking_digest() const { return hash_.has_value(); }
  std::string finish_hex() { return hash_->finish_hex(); }

 private:
  const file_io::OutputFile& output_;
  const file_io::InputFile& written_so_far_;
  PlacedProgress& placed_;
  std::optional<BackgroundSha256> hash_;
  std::uint64_t offset_ = 0;
};

// Whether `bytes`, meant for `placement` in the new file, are exactly the chunks the index lists there, digest for
// digest.
bool holds_listed_chunks(const ChunkIndex& index, const Placement& placement, std::string_view bytes) {
  auto chunk = std::lower_bound(index.chunks.begin(), index.chunks.end(), placement.offset,
                                [](const chunking::Chunk& listed, std::uint64_t at) { return listed.offset < at; });
  std::size_t at = 0;
  for (; chunk != index.chunks.end() && at < bytes.size(); ++chunk) {
    if (chunk->offset != placement.offset + at || chunk->length > bytes.size() - at) return false;
    const auto* start = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    if (chunking::sha256_digest({start, chunk->length}) != chunk->sha256) return false;
    at += chunk->length;
  }
  return at == bytes.size();
}

enum class Built {
  Verified,     // the temporary file holds the new file, its digest checked
  WrongDigest,  // it does not: removed
  NoRanges,     // the server would not answer with ranges: a whole download is the way
  Stopped,      // the player stopped the run: the temporary file stays for the next one
};

// What one build of the new file starts from: the local files, and which of them have to be read to know their
// chunks (those whose chunks are not listed in `known_chunks`).
struct Sources {
  const std::vector<file_io::InputFile>& files;
  const std::vector<std::vector<chunking::Chunk>>& known_chunks;
  const std::vector<bool>& to_read;
};

// Writes the temporary file from the local files and the server, checks it, and says by `plan` where each stretch
// came from. The files to read are cut once, each chunk the new file needs copied into place as it is met; the plan
// then fills the rest: copies of chunks a file's known list names, and ranges from the server. Every byte received
// from the server counts in `fetched_bytes`, whatever the check then says.
//
// A chunk the cut copies has just been hashed, the very bytes written, and matched its entry in the index the
// manifest vouches for. When the rest comes from the server alone, each of its chunks is held to the index the same
// way before it is written, so the file is checked chunk by chunk, all of it, without a second pass over it. A copy
// that a known list names has not been read, so whenever the plan holds one the whole file's digest decides.
PatcherResult<Built> build_temporary(PatcherHost& host, const file_io::Directory& directory,
                                     const std::string& temporary, const ManifestFile& file, const ChunkIndex& index,
                                     const Sources& sources, const http::ClientOptions& client_options,
                                     Cancellation::Watch cancel, ProgressEvent& progress, Plan& plan,
                                     std::uint64_t& fetched_bytes) {
  // The temporary file left by an earlier run stays readable through its open descriptor after this replaces it.
  auto output = directory.replace_file(temporary);
  if (!output) return Failure{file_io::with_disk_full_rule(output.error())};
  auto written_so_far = directory.open_regular_file(temporary);
  if (!written_so_far) return Failure{file_io::as_io_error(written_so_far.error())};
  progress.file = file.path;
  progress.downloaded = 0;
  progress.total = file.size;
  PlacedProgress placed(host, progress);

  std::vector<bool> written;
  if (std::find(sources.to_read.begin(), sources.to_read.end(), true) != sources.to_read.end()) {
    CopyWhileCutting copying(index, *output, placed, cancel);
    for (std::size_t source = 0; source < sources.files.size(); ++source) {
      if (sources.to_read[source]) copying.copy_from(sources.files[source]);
    }
    if (copying.write_failure()) return Failure{file_io::with_disk_full_rule(*copying.write_failure())};
    if (cancel.requested()) return Built::Stopped;
    written = copying.written();
  }
  plan = delta::plan(index, sources.known_chunks, kMaxRangeBytes, written);

  std::vector<Placement> ranges;
  for (const Placement& placement : plan.placements) {
    if (placement.from == Placement::From::Server) ranges.push_back(placement);
  }
  RangeFetcher fetcher(file.url, std::move(ranges), client_options, fetched_bytes);
  // A stop asked by the player ends the transfers at once, and any wait for the download limit with them.
  WakeOnCancel waking(host.install_cancellation(), [&fetcher, limit = client_options.rate_limit] {
    fetcher.stop();
    if (limit) limit->interrupt();
  });
  if (cancel.requested()) return Built::Stopped;

  const bool every_copy_checked =
      std::none_of(plan.placements.begin(), plan.placements.end(),
                   [](const Placement& placement) { return placement.from == Placement::From::Local; });
  Assembly assembly(*output, *written_so_far, placed, /*taking_digest=*/!every_copy_checked);
  for (const Placement& placement : plan.placements) {
    if (placement.from == Placement::From::Server) {
      auto fetched = fetcher.take_next();
      if (cancel.requested()) return Built::Stopped;
      if (!fetched && fetched.error().no_ranges) return Built::NoRanges;
      if (!fetched) return Failure{PatcherError(error::Http{fetched.error().description})};
      if (!assembly.taking_digest() && !holds_listed_chunks(index, placement, *fetched)) {
        directory.remove(temporary);
        return Built::WrongDigest;
      }
      if (auto put = assembly.place(std::move(fetched).value()); !put) {
        return Failure{file_io::with_disk_full_rule(put.error())};
      }
      continue;
    }
    if (placement.from == Placement::From::Written && !assembly.taking_digest()) {
      assembly.skip_written(placement.length);
      continue;
    }
    for (std::uint64_t done = 0; done < placement.length;) {
      if (cancel.requested()) return Built::Stopped;
      std::string piece = assembly.spare_piece();
      piece.resize(std::min<std::uint64_t>(kCopyPieceBytes, placement.length - done));
      const std::uint64_t at = done;
      done += piece.size();
      if (placement.from == Placement::From::Written) {
        if (auto passed = assembly.pass_written(std::move(piece)); !passed) {
          return Failure{file_io::as_io_error(passed.error())};
        }
        continue;
      }
      if (auto read = sources.files[placement.source].read_exactly_at(placement.source_offset + at, piece); !read) {
        return Failure{file_io::as_io_error(read.error())};
      }
      if (auto put = assembly.place(std::move(piece)); !put) {
        return Failure{file_io::with_disk_full_rule(put.error())};
      }
    }
  }
  placed.announce();
  if (auto closed = output->close(); !closed) return Failure{file_io::with_disk_full_rule(closed.error())};
  if (assembly.taking_digest() && assembly.finish_hex() != file.sha256) {
    directory.remove(temporary);
    return Built::WrongDigest;
  }
  return Built::Verified;
}

std::vector<chunking::Chunk> chunks_by_reading(const file_io::InputFile& source, const chunking::Parameters& cut) {
  auto chunks = chunking::chunk_file(source, cut);
  // A file that cannot be read to its end offers nothing: its chunks are fetched instead.
  return chunks ? std::move(chunks).value() : std::vector<chunking::Chunk>{};
}

bool copies_from(const Plan& plan, std::size_t source) {
  return std::any_of(plan.placements.begin(), plan.placements.end(), [&](const Placement& placement) {
    return placement.from == Placement::From::Local && placement.source == source;
  });
}

}  // namespace

std::optional<FetchedChunkIndex> fetch_chunk_index(http::Client& client, const ManifestFile& file) {
  const ChunkIndexReference& reference = *file.chunk_index;
  // The manifest vouches for the index's size and digest; a size no index of this file can have is refused
  // before anything is fetched.
  if (reference.size > chunk_index_size_limit(file.size)) return std::nullopt;
  std::string body;
  auto received = client.get(reference.url, reference.size, [&body](std::span<const char> piece) {
    body.append(piece.data(), piece.size());
    return true;
  });
  if (!received || body.size() != reference.size) return std::nullopt;
  Sha256 hash;
  hash.update(body);
  if (hash.finish_hex() != reference.sha256) return std::nullopt;
  auto index = parse_chunk_index(body);
  // An index of another file, or of another version of this one, would build something the digest refuses.
  if (!index || index->file_size != file.size || chunking::to_hex(index->file_sha256) != file.sha256) {
    return std::nullopt;
  }
  return FetchedChunkIndex{std::move(index).value(), std::move(body)};
}

PatcherResult<Attempt> place_by_delta(PatcherHost& host, http::Client& client, const ManifestFile& file,
                                      const std::filesystem::path& install_root, const KeptChunkIndexes& kept,
                                      Cancellation::Watch cancel, ProgressEvent& progress,
                                      TransferCounts& transferred) {
  // The same directory, reached the same way, as a whole download: nothing is read or written through a link.
  const std::filesystem::path relative(file.path);
  auto directory = file_io::Directory::open_beneath(install_root, relative.parent_path());
  if (!directory) return Failure{file_io::with_disk_full_rule(directory.error())};
  const std::string name = relative.filename().string();
  const std::string temporary = temporary_path(name).string();

  // The old file and what an interrupted run left: whichever can be read is something to build from.
  std::vector<file_io::InputFile> sources;
  std::optional<std::size_t> installed;
  for (const std::string& candidate : {name, temporary}) {
    if (auto opened = directory->open_regular_file(candidate)) {
      if (candidate == name) installed = sources.size();
      sources.push_back(std::move(opened).value());
    }
  }
  if (sources.empty()) return Attempt{Outcome::NothingLocal, std::nullopt};

  auto fetched_index = fetch_chunk_index(client, file);
  if (!fetched_index) return Attempt{Outcome::Unavailable, std::nullopt};
  const ChunkIndex& index = fetched_index->index;
  // Bytes announced before a fall-back to the whole download are taken back, so that the run's count still
  // ends at its total.
  const std::uint64_t overall_before = progress.overall_downloaded;
  auto unavailable = [&] {
    progress.overall_downloaded = overall_before;
    return Attempt{Outcome::Unavailable, std::move(fetched_index->bytes)};
  };

  // The installed file's chunks as its kept index lists them, when it was cut the same way: no read of the file
  // before the new one is built. The other files are read once, as the new file is built: nothing describes a
  // .part, nor an installed file whose index was not kept.
  std::vector<std::vector<chunking::Chunk>> known_chunks(sources.size());
  std::vector<bool> to_read(sources.size(), true);
  bool trusting_kept_index = false;
  if (installed) {
    auto size = sources[*installed].size();
    auto kept_index = size ? kept.read(file.path, *size) : std::nullopt;
    if (kept_index && kept_index->parameters == index.parameters) {
      known_chunks[*installed] = std::move(kept_index->chunks);
      to_read[*installed] = false;
      trusting_kept_index = true;
    }
  }

  // A kept index serves one build: forgotten before it, so that whatever ends this run early (a failure, a quit)
  // leaves the next run reading the file rather than trusting again what may have stopped this one. The placed
  // file keeps the new index.
  if (trusting_kept_index) kept.forget(file.path);

  Plan plan;
  auto build = [&] {
    return build_temporary(host, *directory, temporary, file, index, Sources{sources, known_chunks, to_read},
                           client.options(), cancel, progress, plan, transferred.fetched_bytes);
  };
  auto built = build();
  if (built && *built == Built::WrongDigest && trusting_kept_index && copies_from(plan, *installed)) {
    // The installed file may no longer be what its kept index says (changed or damaged since): read it, and build
    // again when what it really holds changes the plan. The same plan means the copied bytes were right and the
    // server's were not, which a second round of the same ranges would not mend.
    known_chunks[*installed] = chunks_by_reading(sources[*installed], index.parameters);
    if (delta::plan(index, known_chunks, kMaxRangeBytes).placements != plan.placements) {
      progress.overall_downloaded = overall_before;
      built = build();
    }
  }
  if (!built) return Failure{std::move(built).error()};
  if (*built == Built::Stopped) return Attempt{Outcome::Stopped, std::nullopt};
  // Ranges that do not add up to the file (a server that mangles them, or a proxy in between) leave it to the
  // whole download, once; its own digest decides, and a mismatch there fails the run.
  if (*built == Built::NoRanges || *built == Built::WrongDigest) return unavailable();
  if (auto renamed = directory->rename_over(temporary, name); !renamed) {
    return Failure{file_io::with_disk_full_rule(renamed.error())};
  }
  transferred.reused_bytes += plan.reused_bytes;
  kept.keep(file.path, fetched_index->bytes);
  return Attempt{Outcome::Placed, std::nullopt};
}

}  // namespace quillmere::delta
