#include "patcher/delta.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "patcher/file_io.h"
#include "patcher/install.h"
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

std::optional<ChunkIndex> fetch_chunk_index(http::Client& client, const ManifestFile& file) {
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
  return std::move(index).value();
}

struct RangeFailure {
  // The server answered with the whole file, or refused or misnamed the range: a whole download is the way.
  bool no_ranges = false;
  std::string description;
};

// Fetches the server's stretches of a plan, several at a time, each over a client of its own, and hands them
// over in file order. At most kRangesInFlight ranges are fetched or held ahead of the one being taken.
class RangeFetcher {
 public:
  RangeFetcher(std::string url, std::vector<Placement> ranges) : url_(std::move(url)), ranges_(std::move(ranges)) {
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
    auto client = http::Client::create({.whole_request_timeout = false});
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
  BackgroundSha256() : worker_([this] { run(); }) {}
  BackgroundSha256(const BackgroundSha256&) = delete;
  BackgroundSha256& operator=(const BackgroundSha256&) = delete;
  ~BackgroundSha256() { drain(); }

  // Waits while a few pieces are still waiting, so that memory stays bounded.
  void add(std::string piece) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_.size() < kWaitingPieces; });
    waiting_.push_back(std::move(piece));
    changed_.notify_all();
  }
  std::string spare() {
    std::lock_guard lock(mutex_);
    if (spares_.empty()) return {};
    std::string piece = std::move(spares_.back());
    spares_.pop_back();
    return piece;
  }
  std::string finish_hex() {
    drain();
    return hash_.finish_hex();
  }

 private:
  static constexpr std::size_t kWaitingPieces = 4;

  void drain() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
  }
  void run() {
    for (;;) {
      std::string piece;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ending_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        piece = std::move(waiting_.front());
        waiting_.pop_front();
      }
      changed_.notify_all();
      hash_.update(piece);
      std::lock_guard lock(mutex_);
      if (spares_.size() < kWaitingPieces) spares_.push_back(std::move(piece));
    }
  }

  Sha256 hash_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> waiting_;
  std::vector<std::string> spares_;
  bool ending_ = false;
  std::thread worker_;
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
    host_.emit("patcher:progress", to_json(progress_));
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

}  // namespace

PatcherResult<Outcome> place_by_delta(PatcherHost& host, http::Client& client, const ManifestFile& file,
                                      const std::filesystem::path& install_root, ProgressEvent& progress,
                                      TransferCounts& transferred) {
  // The same directory, reached the same way, as a whole download: nothing is read or written through a link.
  const std::filesystem::path relative(file.path);
  auto directory = file_io::Directory::open_beneath(install_root, relative.parent_path());
  if (!directory) return Failure{file_io::with_disk_full_rule(directory.error())};
  const std::string name = relative.filename().string();
  const std::string temporary = temporary_path(name).string();

  // Bytes announced before a fall-back to the whole download are taken back, so that the run's count still
  // ends at its total.
  const std::uint64_t overall_before = progress.overall_downloaded;
  auto unavailable = [&] {
    progress.overall_downloaded = overall_before;
    return Outcome::Unavailable;
  };

  // The old file and what an interrupted run left: whichever can be read is something to build from.
  std::vector<file_io::InputFile> sources;
  for (const std::string& candidate : {name, temporary}) {
    if (auto opened = directory->open_regular_file(candidate)) sources.push_back(std::move(opened).value());
  }
  if (sources.empty()) return Outcome::Unavailable;

  auto index = fetch_chunk_index(client, file);
  if (!index) return Outcome::Unavailable;
  std::vector<std::vector<chunking::Chunk>> local_chunks;
  for (const auto& source : sources) {
    auto chunks = chunking::chunk_file(source, index->parameters);
    // A file that cannot be read to its end offers nothing: its chunks are fetched instead.
    local_chunks.push_back(chunks ? std::move(chunks).value() : std::vector<chunking::Chunk>{});
  }
  const Plan plan = delta::plan(*index, local_chunks, kMaxRangeBytes);

  std::vector<Placement> ranges;
  for (const Placement& placement : plan.placements) {
    if (placement.from == Placement::From::Server) ranges.push_back(placement);
  }
  RangeFetcher fetcher(file.url, std::move(ranges));

  // The temporary file left by an earlier run stays readable through its open descriptor after this replaces it.
  auto output = directory->replace_file(temporary);
  if (!output) return Failure{file_io::with_disk_full_rule(output.error())};
  progress.file = file.path;
  progress.downloaded = 0;
  progress.total = file.size;
  Assembly assembly(host, *output, progress);
  for (const Placement& placement : plan.placements) {
    if (placement.from == Placement::From::Server) {
      auto fetched = fetcher.take_next();
      if (!fetched && fetched.error().no_ranges) return unavailable();
      if (!fetched) return Failure{PatcherError(error::Http{fetched.error().description})};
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

  std::string computed = assembly.finish_hex();
  if (computed != file.sha256) {
    directory->remove(temporary);
    return Failure{PatcherError(error::ChecksumMismatch{file.path, computed, file.sha256})};
  }
  if (auto renamed = directory->rename_over(temporary, name); !renamed) {
    return Failure{file_io::with_disk_full_rule(renamed.error())};
  }
  transferred.fetched_bytes += plan.fetched_bytes;
  transferred.reused_bytes += plan.reused_bytes;
  return Outcome::Placed;
}

}  // namespace quillmere::delta
