#include "patcher/delta.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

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
// over in file order. At most kRangesInFlight ranges are fetched or held ahead of the one being taken.
class RangeFetcher {
 public:
  RangeFetcher(std::string url, std::vector<Placement> ranges, http::ClientOptions client_options)
      : url_(std::move(url)), ranges_(std::move(ranges)), client_options_(std::move(client_options)) {
    const std::size_t workers = std::min(kRangesInFlight, ranges_.size());
    for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
  }
  RangeFetcher(const RangeFetcher&) = delete;
  RangeFetcher& operator=(const RangeFetcher&) = delete;
  ~RangeFetcher() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (auto& worker : workers_) worker.join();
  }

  // The bytes of the next range in file order, once they are all in.
  Result<std::string, RangeFailure> take_next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_.contains(taken_); });
    auto fetched = std::move(done_.extract(taken_).mapped());
    ++taken_;
    changed_.notify_all();
    return fetched;
  }

 private:
  void work() {
    auto client = http::Client::create(client_options_);
    for (;;) {
      std::size_t index;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || next_ == ranges_.size() || next_ < taken_ + kRangesInFlight; });
        if (stopping_ || next_ == ranges_.size()) return;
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
        },
        [&](std::span<const char> piece) {
          if (stopping_now()) return false;
          bytes.append(piece.data(), piece.size());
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
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::size_t next_ = 0;   // the next range a worker takes up
  std::size_t taken_ = 0;  // the next range handed over
  std::map<std::size_t, Result<std::string, RangeFailure>> done_;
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

// Writes the new file front to back, every byte on its way to the temporary file also going to the digest,
// and announces progress per piece placed.
class Assembly {
 public:
  Assembly(PatcherHost& host, file_io::OutputFile& output, ProgressEvent& progress)
      : host_(host), output_(output), progress_(progress) {}

  // Somewhere to read the next piece into.
  std::string spare_piece() { return hash_.spare(); }

  Result<void, file_io::IoFailure> place(std::string piece) {
    if (auto written = output_.write_all(piece); !written) return written;
    progress_.downloaded += piece.size();
    progress_.overall_downloaded += piece.size();
    unannounced_ += piece.size();
    if (unannounced_ >= kPieceBytes) announce();
    hash_.add(std::move(piece));
    return {};
  }

  void announce() {
    if (unannounced_ == 0) return;
    host_.report_progress(progress_);
    unannounced_ = 0;
  }

  std::string finish_hex() { return hash_.finish_hex(); }

 private:
  PatcherHost& host_;
  file_io::OutputFile& output_;
  ProgressEvent& progress_;
  BackgroundSha256 hash_;
  std::uint64_t unannounced_ = 0;
};

enum class Built {
  Verified,     // the temporary file holds the new file, its digest checked
  WrongDigest,  // it does not: removed
  NoRanges,     // the server would not answer with ranges: a whole download is the way
};

// Writes the temporary file as `plan` says, front to back, and checks the whole file's digest. Every range that
// came from the server and was placed counts in `fetched_bytes`, whatever the digest then says.
PatcherResult<Built> build_temporary(PatcherHost& host, const file_io::Directory& directory,
                                     const std::string& temporary, const ManifestFile& file, const Plan& plan,
                                     const std::vector<file_io::InputFile>& sources,
                                     const http::ClientOptions& client_options, ProgressEvent& progress,
                                     std::uint64_t& fetched_bytes) {
  std::vector<Placement> ranges;
  for (const Placement& placement : plan.placements) {
    if (placement.from == Placement::From::Server) ranges.push_back(placement);
  }
  RangeFetcher fetcher(file.url, std::move(ranges), client_options);

  // The temporary file left by an earlier run stays readable through its open descriptor after this replaces it.
  auto output = directory.replace_file(temporary);
  if (!output) return Failure{file_io::with_disk_full_rule(output.error())};
  progress.file = file.path;
  progress.downloaded = 0;
  progress.total = file.size;
  Assembly assembly(host, *output, progress);
  for (const Placement& placement : plan.placements) {
    if (placement.from == Placement::From::Server) {
      auto fetched = fetcher.take_next();
      if (!fetched && fetched.error().no_ranges) return Built::NoRanges;
      if (!fetched) return Failure{PatcherError(error::Http{fetched.error().description})};
      fetched_bytes += fetched->size();
      if (auto placed = assembly.place(std::move(fetched).value()); !placed) {
        return Failure{file_io::with_disk_full_rule(placed.error())};
      }
      continue;
    }
    const file_io::InputFile& source = sources[placement.source];
    for (std::uint64_t done = 0; done < placement.length;) {
      std::string piece = assembly.spare_piece();
      piece.resize(std::min<std::uint64_t>(kCopyPieceBytes, placement.length - done));
      if (auto read = source.read_exactly_at(placement.source_offset + done, piece); !read) {
        return Failure{file_io::as_io_error(read.error())};
      }
      done += piece.size();
      if (auto placed = assembly.place(std::move(piece)); !placed) {
        return Failure{file_io::with_disk_full_rule(placed.error())};
      }
    }
  }
  assembly.announce();
  if (auto closed = output->close(); !closed) return Failure{file_io::with_disk_full_rule(closed.error())};
  if (assembly.finish_hex() != file.sha256) {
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
                                      ProgressEvent& progress, TransferCounts& transferred) {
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
  // before the new one is built. A .part is always read: nothing describes it.
  std::vector<std::vector<chunking::Chunk>> local_chunks(sources.size());
  bool trusting_kept_index = false;
  for (std::size_t source = 0; source < sources.size(); ++source) {
    if (source == installed) {
      auto size = sources[source].size();
      auto kept_index = size ? kept.read(file.path, *size) : std::nullopt;
      if (kept_index && kept_index->parameters == index.parameters) {
        local_chunks[source] = std::move(kept_index->chunks);
        trusting_kept_index = true;
        continue;
      }
    }
    local_chunks[source] = chunks_by_reading(sources[source], index.parameters);
  }

  // A kept index serves one build: forgotten before it, so that whatever ends this run early (a failure, a quit)
  // leaves the next run reading the file rather than trusting again what may have stopped this one. The placed
  // file keeps the new index.
  if (trusting_kept_index) kept.forget(file.path);

  Plan plan = delta::plan(index, local_chunks, kMaxRangeBytes);
  auto built = build_temporary(host, *directory, temporary, file, plan, sources, client.options(), progress,
                               transferred.fetched_bytes);
  if (built && *built == Built::WrongDigest && trusting_kept_index && copies_from(plan, *installed)) {
    // The installed file may no longer be what its kept index says (changed or damaged since): read it, and build
    // again when what it really holds changes the plan. The same plan means the copied bytes were right and the
    // server's were not, which a second round of the same ranges would not mend.
    local_chunks[*installed] = chunks_by_reading(sources[*installed], index.parameters);
    Plan reread = delta::plan(index, local_chunks, kMaxRangeBytes);
    if (reread.placements != plan.placements) {
      progress.overall_downloaded = overall_before;
      plan = std::move(reread);
      built = build_temporary(host, *directory, temporary, file, plan, sources, client.options(), progress,
                              transferred.fetched_bytes);
    }
  }
  if (!built) return Failure{std::move(built).error()};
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
