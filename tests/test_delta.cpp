#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "patcher/chunk_index.h"
#include "patcher/chunker.h"
#include "patcher/delta_plan.h"
#include "patcher/file_io.h"
#include "patcher/install.h"
#include "patcher/rate_limiter.h"
#include "support/dripping.h"
#include "support/fake_app.h"
#include "support/release.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

// Every positioned read of this process passes here on its way to the kernel, so that a test can count the bytes
// read from one file, whichever thread reads them.
namespace {
std::atomic<dev_t> counted_device{0};
std::atomic<ino_t> counted_inode{0};
std::atomic<std::uint64_t> counted_bytes{0};
std::atomic<std::uint64_t> bytes_read_from_any_file{0};

ssize_t counting_pread(int descriptor, void* buffer, size_t count, off_t offset) {
  const auto got = static_cast<ssize_t>(syscall(SYS_pread64, descriptor, buffer, count, offset));
  if (got > 0) bytes_read_from_any_file += static_cast<std::uint64_t>(got);
  struct stat metadata {};
  if (got > 0 && counted_inode.load() != 0 && ::fstat(descriptor, &metadata) == 0 &&
      metadata.st_ino == counted_inode.load() && metadata.st_dev == counted_device.load()) {
    counted_bytes += static_cast<std::uint64_t>(got);
  }
  return got;
}
}  // namespace

extern "C" ssize_t pread(int descriptor, void* buffer, size_t count, off_t offset) {
  return counting_pread(descriptor, buffer, count, offset);
}
extern "C" ssize_t pread64(int descriptor, void* buffer, size_t count, off64_t offset) {
  return counting_pread(descriptor, buffer, count, offset);
}

namespace quillmere {
namespace {

// Counts the bytes read from the file at `path` (the file now there, whatever later takes its name) while it
// lives.
class ReadsOf {
 public:
  explicit ReadsOf(const std::filesystem::path& path) {
    struct stat metadata {};
    EXPECT_EQ(::stat(path.c_str(), &metadata), 0) << path;
    counted_bytes = 0;
    counted_device = metadata.st_dev;
    counted_inode = metadata.st_ino;
  }
  ReadsOf(const ReadsOf&) = delete;
  ReadsOf& operator=(const ReadsOf&) = delete;
  ~ReadsOf() { counted_inode = 0; }
  std::uint64_t bytes() const { return counted_bytes.load(); }
};

using chunking::Chunk;
using chunking::Parameters;
using testing::TempDir;

constexpr Parameters kParameters{.min_bytes = 16 * 1024, .average_bytes = 64 * 1024, .max_bytes = 256 * 1024};

std::string random_bytes(std::size_t size, std::uint64_t seed) {
  std::mt19937_64 generator(seed);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

std::span<const unsigned char> as_bytes(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

std::vector<Chunk> chunks_of(const std::string& data) { return chunking::chunk_bytes(as_bytes(data), kParameters); }

std::vector<std::uint64_t> lengths_of(const std::vector<Chunk>& chunks) {
  std::vector<std::uint64_t> lengths;
  for (const auto& chunk : chunks) lengths.push_back(chunk.length);
  return lengths;
}

std::set<std::uint64_t> cuts_of(const std::vector<Chunk>& chunks) {
  std::set<std::uint64_t> cuts;
  for (const auto& chunk : chunks) cuts.insert(chunk.offset + chunk.length);
  return cuts;
}

TEST(Chunker, CutsTableOfInputs) {
  const std::uint64_t max = kParameters.max_bytes;
  struct Case {
    const char* name;
    std::string data;
    std::vector<std::uint64_t> lengths;
  };
  // A run of zeros never meets the cut condition, so it is cut at the maximum.
  const Case cases[] = {
      {"empty", "", {}},
      {"smaller than the minimum", random_bytes(1000, 1), {1000}},
      {"exactly the minimum", random_bytes(kParameters.min_bytes, 2), {kParameters.min_bytes}},
      {"exactly one maximum of zeros", std::string(max, '\0'), {max}},
      {"one byte past the maximum", std::string(max + 1, '\0'), {max, 1}},
      {"a run of zeros", std::string(4 * max + 10, '\0'), {max, max, max, max, 10}},
  };
  for (const Case& c : cases) EXPECT_EQ(lengths_of(chunks_of(c.data)), c.lengths) << c.name;
}

TEST(Chunker, ChunksFollowOneAnotherWithinTheBoundsAndCarryTheirDigest) {
  const std::string data = random_bytes(3 << 20, 3);
  const auto chunks = chunks_of(data);
  ASSERT_GT(chunks.size(), 20u);
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    EXPECT_EQ(chunks[i].offset, offset);
    EXPECT_LE(chunks[i].length, kParameters.max_bytes);
    if (i + 1 < chunks.size()) {
      EXPECT_GE(chunks[i].length, kParameters.min_bytes);
    }
    EXPECT_EQ(chunks[i].sha256, chunking::sha256_digest(as_bytes(data).subspan(offset, chunks[i].length)));
    offset += chunks[i].length;
  }
  EXPECT_EQ(offset, data.size());
  // Normalised chunking keeps the lengths near the average.
  const double average = static_cast<double>(data.size()) / static_cast<double>(chunks.size());
  EXPECT_GT(average, 0.75 * kParameters.average_bytes);
  EXPECT_LT(average, 1.75 * kParameters.average_bytes);
}

TEST(Chunker, BoundariesAfterAnInsertionRealign) {
  const std::string original = random_bytes(3 << 20, 4);
  const auto before = chunks_of(original);
  const std::string inserted = random_bytes(5000, 5);
  for (std::size_t at : {std::size_t{0}, original.size() / 2, original.size()}) {
    std::string edited = original;
    edited.insert(at, inserted);
    const auto after = chunks_of(edited);
    const auto edited_cuts = cuts_of(after);
    // Cuts before the insertion stay where they were (the file's end, no cut of the content's, aside); cuts two
    // maximum chunks past it are the old ones, moved by the insertion's length.
    for (std::uint64_t cut : cuts_of(before)) {
      if (cut <= at && cut < original.size()) {
        EXPECT_TRUE(edited_cuts.contains(cut)) << "insertion at " << at << ", cut " << cut;
      }
      if (cut >= at + 2 * kParameters.max_bytes) {
        EXPECT_TRUE(edited_cuts.contains(cut + inserted.size())) << "insertion at " << at << ", cut " << cut;
      }
    }
    // So all but the chunks around the insertion are found again.
    std::set<chunking::Digest> old_digests;
    for (const auto& chunk : before) old_digests.insert(chunk.sha256);
    std::size_t new_chunks = std::count_if(after.begin(), after.end(),
                                           [&](const Chunk& chunk) { return !old_digests.contains(chunk.sha256); });
    EXPECT_LE(new_chunks, 2u) << "insertion at " << at;
  }
}

TEST(Chunker, ReadingAFileCutsAsTheBytesInMemory) {
  TempDir dir;
  auto directory = file_io::Directory::open_beneath(dir.path(), "");
  ASSERT_TRUE(directory);
  struct Case {
    const char* name;
    std::string data;
  };
  // Files cut in two halves whose cuts meet soon after the middle, never meet (zeros are cut every maximum
  // from wherever they start), and one too small to split; longer than the reading buffer, so that cuts also
  // fall across its refills.
  const Case cases[] = {
      {"random, zeros and random", random_bytes(9 << 20, 6) + std::string(700'000, '\0') + random_bytes(12345, 7)},
      {"zeros only", std::string((5 << 20) + 1000, '\0')},
      {"zeros across the middle", random_bytes(3 << 20, 8) + std::string(3 << 20, '\0') + random_bytes(1 << 20, 9)},
      {"too small to split", random_bytes(1 << 20, 10)},
  };
  for (const Case& c : cases) {
    testing::write_file(dir.path() / "data", c.data);
    auto file = directory->open_regular_file("data");
    ASSERT_TRUE(file);
    auto chunks = chunking::chunk_file(*file, kParameters);
    ASSERT_TRUE(chunks) << c.name;
    EXPECT_EQ(*chunks, chunks_of(c.data)) << c.name;
  }
}

// The release tool's cuts and index for a fixture input, which this chunker must reproduce byte for byte.
struct Fixture {
  std::string input;
  std::string index_bytes;
  Parameters parameters;
};

Fixture load_fixture() {
  auto json = nlohmann::json::parse(testing::read_file(CHUNKING_FIXTURE));
  const auto& input = json["input"];
  const std::string key_text = input["keyText"];
  const auto key = chunking::sha256_digest(as_bytes(key_text));
  Fixture fixture;
  fixture.input.assign(input["size"].get<std::size_t>(), '\0');
  const unsigned char counter[16] = {};
  EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
  int written = 0;
  EVP_EncryptInit_ex(cipher, EVP_aes_256_ctr(), nullptr, key.data(), counter);
  EVP_EncryptUpdate(cipher, reinterpret_cast<unsigned char*>(fixture.input.data()), &written,
                    reinterpret_cast<const unsigned char*>(fixture.input.data()),
                    static_cast<int>(fixture.input.size()));
  EVP_CIPHER_CTX_free(cipher);
  std::fill(fixture.input.begin() + input["zeroedFrom"].get<std::ptrdiff_t>(),
            fixture.input.begin() + input["zeroedTo"].get<std::ptrdiff_t>(), '\0');

  const std::string base64 = json["index"];
  fixture.index_bytes.assign(base64.size() / 4 * 3, '\0');
  int decoded = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(fixture.index_bytes.data()),
                                reinterpret_cast<const unsigned char*>(base64.data()), static_cast<int>(base64.size()));
  fixture.index_bytes.resize(decoded - std::count(base64.begin(), base64.end(), '='));
  const auto& parameters = json["parameters"];
  fixture.parameters = {parameters["minBytes"], parameters["averageBytes"], parameters["maxBytes"]};
  return fixture;
}

TEST(ChunkIndex, TheReleaseToolsIndexOfTheSharedFixtureIsWhatThisChunkerCuts) {
  const Fixture fixture = load_fixture();
  auto index = parse_chunk_index(fixture.index_bytes);
  ASSERT_TRUE(index) << index.error();
  EXPECT_EQ(index->parameters, fixture.parameters);
  EXPECT_EQ(index->file_size, fixture.input.size());
  EXPECT_EQ(index->file_sha256, chunking::sha256_digest(as_bytes(fixture.input)));
  EXPECT_EQ(index->chunks, chunking::chunk_bytes(as_bytes(fixture.input), index->parameters));
  EXPECT_EQ(encode_chunk_index(*index), fixture.index_bytes);
}

ChunkIndex index_of(const std::string& data) {
  return {kParameters, data.size(), chunking::sha256_digest(as_bytes(data)), chunks_of(data)};
}

TEST(ChunkIndex, RefusesEveryMalformedIndex) {
  const std::string data = random_bytes(1 << 20, 8);
  const std::string valid = encode_chunk_index(index_of(data));
  ASSERT_TRUE(parse_chunk_index(valid));
  constexpr std::size_t kCount = 64, kFirstChunk = 68, kChunkBytes = 36;

  auto with_u32 = [&](std::size_t at, std::uint32_t value) {
    std::string bytes = valid;
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    return bytes;
  };
  auto with_u64 = [&](std::size_t at, std::uint64_t value) {
    std::string bytes = valid;
    for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    return bytes;
  };
  const std::uint32_t first_length = index_of(data).chunks[0].length;
  const std::uint32_t count = static_cast<std::uint32_t>(index_of(data).chunks.size());
  // Moving bytes from the first chunk into the second keeps the total, so only the bound is broken.
  std::string too_short_first = with_u32(kFirstChunk, kParameters.min_bytes - 1);
  const std::uint32_t second_length = index_of(data).chunks[1].length;
  for (int i = 0; i < 4; ++i) {
    too_short_first[kFirstChunk + kChunkBytes + i] =
        static_cast<char>((second_length + first_length - kParameters.min_bytes + 1) >> (8 * i));
  }
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"cut inside the header", valid.substr(0, 40)},
      {"cut inside a chunk", valid.substr(0, valid.size() - 1)},
      {"one byte too many", valid + "x"},
      {"another magic", "QMCHUNKZ" + valid.substr(8)},
      {"another format", with_u32(8, 2)},
      {"a minimum below the smallest", with_u32(12, 1024)},
      {"an average that is no power of two", with_u32(16, 65535)},
      {"a maximum above the largest", with_u32(20, 16 << 20)},
      {"a minimum above the average", with_u32(12, 128 * 1024)},
      {"more chunks than listed", with_u32(kCount, count + 1)},
      {"fewer chunks than listed", with_u32(kCount, count - 1)},
      {"a chunk of no bytes", with_u32(kFirstChunk, 0)},
      {"a chunk beyond the maximum", with_u32(kFirstChunk, kParameters.max_bytes + 1)},
      {"a chunk below the minimum, not the last", too_short_first},
      {"chunks short of the file size", with_u64(24, data.size() + 1)},
      {"chunks past the file size", with_u64(24, data.size() - 1)},
      {"a file size that wraps the sum", with_u64(24, ~std::uint64_t{0})},
  };
  for (const Case& c : cases) EXPECT_FALSE(parse_chunk_index(c.bytes)) << c.name;
}

TEST(ChunkIndex, TheSizeLimitHoldsEveryIndexTheParametersAllow) {
  for (std::uint64_t size : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{5 << 20}}) {
    constexpr std::uint32_t kMinimum = chunking::kSmallestMinimum;
    ChunkIndex smallest_chunks{{kMinimum, 2 * kMinimum, 4 * kMinimum}, size, {}, {}};
    for (std::uint64_t offset = 0; offset < size; offset += kMinimum) {
      auto length = std::min<std::uint64_t>(kMinimum, size - offset);
      smallest_chunks.chunks.push_back({offset, static_cast<std::uint32_t>(length), {}});
    }
    const std::string bytes = encode_chunk_index(smallest_chunks);
    ASSERT_TRUE(parse_chunk_index(bytes)) << size;
    EXPECT_LE(bytes.size(), chunk_index_size_limit(size)) << size;
  }
  // The release's own parameters stay far below: under 0.2 % of the file.
  const std::string data = random_bytes(8 << 20, 9);
  EXPECT_LT(encode_chunk_index(index_of(data)).size(), data.size() / 500);
}

using delta::Placement;
using From = delta::Placement::From;

// A chunk told apart from others by the first byte of its digest alone.
Chunk tagged_chunk(std::uint64_t offset, std::uint32_t length, unsigned char tag) {
  Chunk made{offset, length, {}};
  made.sha256[0] = tag;
  return made;
}

TEST(DeltaPlan, CopiesWhatIsHeldAndFetchesTheRestInMergedRanges) {
  const std::string old_file = random_bytes(2 << 20, 10);
  // Two edits: bytes overwritten near the start, and bytes inserted in the middle.
  std::string new_file = old_file;
  new_file.replace(100'000, 4096, random_bytes(4096, 11));
  new_file.insert(1 << 20, random_bytes(64 * 1024, 12));
  const ChunkIndex target = index_of(new_file);
  const std::vector<std::vector<Chunk>> sources{chunks_of(old_file)};

  const delta::Plan plan = delta::plan(target, sources, 4 << 20);
  EXPECT_EQ(plan.reused_bytes + plan.fetched_bytes, new_file.size());
  EXPECT_LE(plan.fetched_bytes, 4 * kParameters.max_bytes);
  EXPECT_GE(plan.fetched_bytes, 4096u + 64 * 1024);

  // The placements rebuild the new file exactly, from the old file or from the file on the server.
  std::string rebuilt;
  std::uint64_t offset = 0;
  std::size_t fetches = 0;
  for (const Placement& placement : plan.placements) {
    EXPECT_EQ(placement.offset, offset);
    if (placement.from == From::Local) {
      rebuilt += old_file.substr(placement.source_offset, placement.length);
    } else {
      rebuilt += new_file.substr(placement.offset, placement.length);
      ++fetches;
    }
    offset += placement.length;
  }
  EXPECT_EQ(rebuilt, new_file);
  EXPECT_EQ(fetches, 2u) << "one range per edit";
  for (std::size_t i = 1; i < plan.placements.size(); ++i) {
    EXPECT_NE(plan.placements[i].from, plan.placements[i - 1].from) << "neighbours from the same place are merged";
  }
}

TEST(DeltaPlan, TakesTheFirstSourceHoldingAChunkAndKeepsRangesWithinTheirLimit) {
  ChunkIndex target{kParameters, 0, {}, {}};
  std::uint64_t offset = 0;
  for (unsigned char tag : {1, 2, 3, 4, 5, 6}) {
    target.chunks.push_back(tagged_chunk(offset, 100, tag));
    offset += 100;
  }
  target.file_size = offset;
  // Chunk 2 is held by both sources, chunk 1 only by the second, chunk 6 by the first; 3, 4 and 5 by none.
  const std::vector<std::vector<Chunk>> sources{{tagged_chunk(0, 100, 2), tagged_chunk(100, 100, 6)},
                                                {tagged_chunk(500, 100, 1), tagged_chunk(600, 100, 2)}};
  const delta::Plan plan = delta::plan(target, sources, 200);
  const std::vector<Placement> expected{
      {From::Local, 0, 100, 1, 500}, {From::Local, 100, 100, 0, 0},   {From::Server, 200, 200},
      {From::Server, 400, 100},      {From::Local, 500, 100, 0, 100},
  };
  EXPECT_EQ(plan.placements, expected);
  EXPECT_EQ(plan.reused_bytes, 300u);
  EXPECT_EQ(plan.fetched_bytes, 300u);

  // A limit below one chunk still fetches each chunk whole, one range apiece.
  EXPECT_EQ(delta::plan(target, {}, 1).placements.size(), 6u);
}

TEST(DeltaPlan, MatchesALocalChunkOnlyWithTheSameLength) {
  const ChunkIndex target{kParameters, 200, {}, {tagged_chunk(0, 100, 1), tagged_chunk(100, 100, 2)}};
  // The first source lists both digests with other lengths, as a damaged index would: copying 100 bytes from
  // where it puts the second would run past its 200 bytes. The second source holds the first chunk as it is.
  const std::vector<std::vector<Chunk>> sources{{tagged_chunk(0, 150, 1), tagged_chunk(150, 50, 2)},
                                                {tagged_chunk(300, 100, 1)}};
  const delta::Plan plan = delta::plan(target, sources, 4 << 20);
  const std::vector<Placement> expected{{From::Local, 0, 100, 1, 300}, {From::Server, 100, 100}};
  EXPECT_EQ(plan.placements, expected);
  EXPECT_EQ(plan.reused_bytes, 100u);
  EXPECT_EQ(plan.fetched_bytes, 100u);
}

namespace fs = std::filesystem;

// One file of 3 MiB that the player holds at its old version, and its new version: 4 KiB overwritten in two
// places and 64 KiB inserted in the middle.
class DeltaInstall : public ::testing::Test {
 protected:
  DeltaInstall() {
    back_to_old_version();
    new_file_.replace(200'000, 4096, random_bytes(4096, 21));
    new_file_.replace(2'900'000, 4096, random_bytes(4096, 22));
    new_file_.insert(1'500'000, random_bytes(64 * 1024, 23));
  }

  fs::path client(const std::string& path) const { return dir_.path() / "client" / path; }
  std::string index_bytes(const std::string& content) const { return encode_chunk_index(index_of(content)); }

  // As the player has it before the update: the old file in place and version 1.0 recorded, nothing else.
  void back_to_old_version() {
    testing::write_file(client("data/core.pak"), old_file_);
    testing::write_file(dir_.path() / "install.json", "{\n  \"version\": \"1.0\"\n}");
    fs::remove(client("data/core.pak.part"));
    fs::remove_all(dir_.path() / "chunk-indexes");
  }
  // As the player has it after installing version 1.0 with this launcher: the file's index kept.
  void install_old_version_keeping_its_index() {
    fs::remove(client("data/core.pak"));
    fs::remove(client("data/core.pak.part"));
    publish_version("1.0", old_file_, index_bytes(old_file_));
    ASSERT_TRUE(patcher_install(app_));
    ASSERT_EQ(kept_index(), index_bytes(old_file_));
  }
  // How the new version is built from `held`, and the stretches of it that `held` lacks, fetched by range.
  delta::Plan plan_from(const std::string& held) const {
    return delta::plan(index_of(new_file_), {{chunks_of(held)}}, 4 << 20);
  }
  std::vector<Placement> ranges_missing_from(const std::string& held) const {
    std::vector<Placement> fetched;
    for (const auto& placement : plan_from(held).placements) {
      if (placement.from == From::Server) fetched.push_back(placement);
    }
    return fetched;
  }

  // Publishes the new version with its index, serving the file through `handler` when given; every Range header
  // the file's URL receives is kept, "" for a request without one.
  void publish(std::optional<std::string> chunk_index = {}, const std::string& served = {}) {
    publish_version("2.0", new_file_, chunk_index.value_or(index_bytes(new_file_)));
    serve_file(served.empty() ? new_file_ : served);
  }
  void publish_version(const std::string& version, const std::string& content, std::optional<std::string> index) {
    release_ = std::make_unique<testing::Release>(server_, version);
    release_->add({"data/core.pak", content, "", "", std::move(index)});
    release_->publish();
    forget_ranges();
    serve_file(content);
  }
  // Where the installation keeps the file's index for its next update, if it keeps one.
  std::optional<fs::path> kept_index_file() const {
    const fs::path kept = dir_.path() / "chunk-indexes";
    if (!fs::is_directory(kept)) return std::nullopt;
    std::vector<fs::path> files(fs::directory_iterator(kept), fs::directory_iterator{});
    EXPECT_LE(files.size(), 1u) << "only the one file's index is kept";
    if (files.empty()) return std::nullopt;
    return files.front();
  }
  std::optional<std::string> kept_index() const {
    auto file = kept_index_file();
    return file ? std::optional(testing::read_file(*file)) : std::nullopt;
  }
  // Serves `content` at the file's URL, answering a Range request with that range cut from `ranges_from` when
  // given: a server whose ranges are not the file it sends whole.
  void serve_file(std::string content, bool honour_ranges = true, std::optional<std::string> ranges_from = {}) {
    server_.handle("/files/0",
                   [this, content = std::move(content), honour_ranges, ranges_from = std::move(ranges_from)](
                       const httplib::Request& request, httplib::Response& response) {
                     {
                       std::lock_guard lock(mutex_);
                       ranges_.push_back(request.get_header_value("Range"));
                     }
                     if (!honour_ranges) response.status = 200;
                     const bool lying = ranges_from && request.has_header("Range");
                     response.set_content(lying ? *ranges_from : content, "application/octet-stream");
                   });
  }
  void forget_ranges() {
    std::lock_guard lock(mutex_);
    ranges_.clear();
  }
  std::vector<std::string> ranges_asked() const {
    std::lock_guard lock(mutex_);
    return ranges_;
  }
  // The bytes asked for by range; a whole download ("") asks for none.
  std::uint64_t bytes_asked() const {
    std::uint64_t total = 0;
    for (const std::string& range : ranges_asked()) {
      if (range.empty()) continue;
      std::uint64_t first = 0, last = 0;
      EXPECT_EQ(std::sscanf(range.c_str(), "bytes=%lu-%lu", &first, &last), 2) << range;
      total += last - first + 1;
    }
    return total;
  }
  std::string message_of_failed_install() {
    auto installed = patcher_install(app_);
    return installed ? "(installed)" : installed.error().message();
  }
  bool no_temporary_file_left() const { return !fs::exists(client("data/core.pak.part")); }
  nlohmann::json last_progress() const {
    return nlohmann::json::parse(app_.events_named("patcher:progress").back().payload);
  }

  const std::string old_file_ = random_bytes(3 << 20, 20);
  std::string new_file_ = old_file_;
  testing::TestServer server_;
  TempDir dir_;
  testing::FakeApp app_{server_.base_url(), dir_.path()};
  std::unique_ptr<testing::Release> release_;
  mutable std::mutex mutex_;
  std::vector<std::string> ranges_;
};

TEST_F(DeltaInstall, FetchesOnlyTheMissingRangesAndPlacesTheFileByteExact) {
  publish();
  ASSERT_TRUE(patcher_install(app_));
  EXPECT_EQ(testing::read_file(client("data/core.pak")), new_file_);
  EXPECT_TRUE(no_temporary_file_left());
  EXPECT_EQ(testing::read_file(dir_.path() / "install.json"), "{\n  \"version\": \"2.0\"\n}");

  // The ranges are those of the chunks the old file lacks, one per edit, and nothing else was fetched.
  const auto plan = plan_from(old_file_);
  ASSERT_EQ(ranges_asked().size(), 3u);
  for (const std::string& range : ranges_asked()) EXPECT_TRUE(range.starts_with("bytes=")) << range;
  EXPECT_EQ(bytes_asked(), plan.fetched_bytes);
  EXPECT_LE(plan.fetched_bytes, 6 * kParameters.max_bytes);
  ASSERT_TRUE(app_.transferred());
  EXPECT_EQ(app_.transferred()->fetched_bytes, plan.fetched_bytes);
  EXPECT_EQ(app_.transferred()->reused_bytes, new_file_.size() - plan.fetched_bytes);

  // Progress counts bytes placed, copied or fetched, against the file's size.
  const auto events = app_.events_named("patcher:progress");
  ASSERT_FALSE(events.empty());
  const auto last = nlohmann::json::parse(events.back().payload);
  EXPECT_EQ(last["downloaded"], new_file_.size());
  EXPECT_EQ(last["overall_downloaded"], new_file_.size());
  EXPECT_EQ(last["overall_total"], new_file_.size());
}

TEST_F(DeltaInstall, RangeFetchesKeepToTheDownloadLimitTogether) {
  publish();
  constexpr std::uint64_t kLimit = 256 * 1024;
  app_.set_download_limit(kLimit);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(patcher_install(app_));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(testing::read_file(client("data/core.pak")), new_file_);
  // The ranges go out side by side, each over a client of its own; their bytes still share the one budget.
  ASSERT_GT(ranges_asked().size(), 1u);
  const double fetched = static_cast<double>(app_.transferred()->fetched_bytes);
  EXPECT_LE(fetched / seconds, 1.1 * kLimit) << fetched << " bytes in " << seconds << " s";
}

TEST_F(DeltaInstall, ATamperedChunkInTheServedFileIsRefusedByTheWholeFilesDigest) {
  std::string tampered = new_file_;
  tampered[1'500'000 + 10] ^= 0x01;  // inside the inserted bytes, which must be fetched
  publish({}, tampered);
  const std::string message = message_of_failed_install();
  EXPECT_TRUE(message.starts_with("checksum mismatch on data/core.pak (got ")) << message;
  EXPECT_EQ(testing::read_file(client("data/core.pak")), old_file_);
  EXPECT_TRUE(no_temporary_file_left());
  EXPECT_EQ(testing::read_file(dir_.path() / "install.json"), "{\n  \"version\": \"1.0\"\n}");
  // The ranges, then one whole download, whose digest fails as well: the end of the run, not another round.
  const auto asked = ranges_asked();
  ASSERT_GT(asked.size(), 1u);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), ""), 1);
  EXPECT_EQ(asked.back(), "");
}

TEST_F(DeltaInstall, AServerThatIgnoresRangesGetsTheWholeDownload) {
  publish();
  serve_file(new_file_, /*honour_ranges=*/false);
  ASSERT_TRUE(patcher_install(app_));
  EXPECT_EQ(testing::read_file(client("data/core.pak")), new_file_);
  const auto asked = ranges_asked();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), ""), 1) << "one whole download";
  EXPECT_EQ(app_.transferred()->fetched_bytes, new_file_.size());
  EXPECT_EQ(app_.transferred()->reused_bytes, 0u);
  // The bytes the abandoned attempt announced are taken back: the run's count ends at its total.
  const auto last = last_progress();
  EXPECT_EQ(last["overall_downloaded"], new_file_.size());
}

TEST_F(DeltaInstall, AServerThatMisanswersARangeGetsTheWholeDownload) {
  struct Case {
    const char* name;
    int status;
    std::string content_range;  // empty: none
  };
  const std::string size = std::to_string(new_file_.size());
  const Case cases[] = {
      {"206 naming another range", 206, "bytes 0-99/" + size},
      {"206 without Content-Range", 206, ""},
      {"416 for a range inside the file", 416, "bytes */" + size},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::write_file(client("data/core.pak"), old_file_);
    publish();
    server_.handle("/files/0", [&](const httplib::Request& request, httplib::Response& response) {
      if (!request.has_header("Range")) {
        response.set_content(new_file_, "application/octet-stream");
        return;
      }
      response.status = c.status;
      if (!c.content_range.empty()) response.set_header("Content-Range", c.content_range);
      if (c.status == 206) response.set_content(new_file_.substr(0, 100), "application/octet-stream");
    });
    ASSERT_TRUE(patcher_install(app_));
    EXPECT_EQ(testing::read_file(client("data/core.pak")), new_file_);
    EXPECT_EQ(app_.transferred()->reused_bytes, 0u);
  }
}

TEST_F(DeltaInstall, AnUnusableIndexGetsTheWholeDownload) {
  const std::string good = index_bytes(new_file_);
  std::string garbled = good;
  garbled[70] ^= 0x40;  // a chunk length
  // A sound index of the very same file and of the same length, its first cut one byte earlier: only the
  // manifest's digest tells it from the published one.
  ChunkIndex recut = index_of(new_file_);
  recut.chunks[0].length -= 1;
  recut.chunks[0].sha256 = chunking::sha256_digest(as_bytes(new_file_).first(recut.chunks[0].length));
  recut.chunks[1].offset -= 1;
  recut.chunks[1].length += 1;
  recut.chunks[1].sha256 =
      chunking::sha256_digest(as_bytes(new_file_).subspan(recut.chunks[1].offset, recut.chunks[1].length));
  ASSERT_TRUE(parse_chunk_index(encode_chunk_index(recut)));
  struct Case {
    const char* name;
    std::function<void()> publish;
    bool index_fetched = true;
  };
  const Case cases[] = {
      {"missing",
       [&] {
         publish();
         server_.remove("/chunks/0");
       }},
      {"not the bytes the manifest vouches for",
       [&] {
         publish();
         server_.serve("/chunks/0", encode_chunk_index(recut));
       }},
      {"vouched for, but malformed", [&] { publish(garbled); }},
      {"the index of another file", [&] { publish(index_bytes(new_file_ + "x")); }},
      {"larger than any index of the file", [&] { publish(good + std::string(4 << 20, '\0')); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::write_file(client("data/core.pak"), old_file_);
    const int index_requests = server_.requests_for("/chunks/0");
    c.publish();
    ASSERT_TRUE(patcher_install(app_));
    EXPECT_EQ(testing::read_file(client("data/core.pak")), new_file_);
    EXPECT_EQ(ranges_asked(), std::vector<std::string>{""});
    EXPECT_EQ(app_.transferred()->reused_bytes, 0u);
    EXPECT_EQ(server_.requests_for("/chunks/0") - index_requests, c.index_fetched ? 1 : 0);
  }
}

TEST_F(DeltaInstall, WithNothingLocalTheFileComesWholeAndOnlyThenIsItsIndexFetchedToBeKept) {
  fs::remove(client("data/core.pak"));
  publish();
  ASSERT_TRUE(patcher_install(app_));
  EXPECT_EQ(testing::read_file(client("data/core.pak")), new_file_);
  EXPECT_EQ(ranges_asked(), std::vector<std::string>{""});
  EXPECT_EQ(server_.requests_for("/chunks/0"), 1);
  EXPECT_EQ(kept_index(), index_bytes(new_file_));
}

TEST_F(DeltaInstall, EachPlacementKeepsTheIndexOfWhatItPlacedAndAFileWithoutOneForgetsIt) {
  struct Step {
    const char* name;
    std::function<void()> publish;
    std::optional<std::string> kept;  // what is kept afterwards
  };
  const std::string third_file = random_bytes(1 << 20, 24);
  const Step steps[] = {
      {"placed by delta", [&] { publish(); }, index_bytes(new_file_)},
      {"placed whole, the release without an index", [&] { publish_version("3.0", third_file, std::nullopt); },
       std::nullopt},
      {"placed whole after a delta attempt with a server without ranges",
       [&] {
         publish_version("4.0", old_file_, index_bytes(old_file_));
         serve_file(old_file_, /*honour_ranges=*/false);
       },
       index_bytes(old_file_)},
      {"placed whole, its index unusable", [&] { publish_version("5.0", new_file_, "not an index"); }, std::nullopt},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.publish();
    ASSERT_TRUE(patcher_install(app_));
    EXPECT_EQ(kept_index(), step.kept);
  }
}

TEST_F(DeltaInstall, AnUpdateAfterAWholeInstallBuildsFromTheKeptIndex) {
  ASSERT_NO_FATAL_FAILURE(install_old_version_keeping_its_index());

  publish();
  ASSERT_TRUE(patcher_install(app_));
  EXPECT_EQ(testing::read_file(client("data/core.pak")), new_file_);
  const auto plan = plan_from(old_file_);
  EXPECT_EQ(bytes_asked(), plan.fetched_bytes);
  EXPECT_EQ(app_.transferred()->reused_bytes, plan.reused_bytes);
  EXPECT_EQ(kept_index(), index_bytes(new_file_));
}

TEST_F(DeltaInstall, AnInstalledFileThatNoLongerMatchesItsKeptIndexIsReadAndTheNewFileStillPlaced) {
  ASSERT_NO_FATAL_FAILURE(install_old_version_keeping_its_index());
  // Damaged since, its size the same: a byte in a part the new version keeps.
  std::string damaged = old_file_;
  constexpr std::size_t kDamagedAt = 2'500'000;
  damaged[kDamagedAt] ^= 0x01;
  testing::write_file(client("data/core.pak"), damaged);

  publish();
  ASSERT_TRUE(patcher_install(app_));
  EXPECT_EQ(testing::read_file(client("data/core.pak")), new_file_);
  EXPECT_TRUE(no_temporary_file_left());
  // The second plan, from what the file really holds, fetches the damaged chunk too.
  const auto plan = plan_from(damaged);
  const auto trusting = plan_from(old_file_);
  EXPECT_GT(plan.fetched_bytes, trusting.fetched_bytes);
  EXPECT_EQ(app_.transferred()->fetched_bytes, trusting.fetched_bytes + plan.fetched_bytes);
  EXPECT_EQ(app_.transferred()->reused_bytes, plan.reused_bytes);
  const auto last = last_progress();
  EXPECT_EQ(last["overall_downloaded"], new_file_.size());
}

TEST_F(DeltaInstall, AnInterruptedDeltaUpdateResumesFromWhatItPlaced) {
  publish();
  const std::vector<Placement> fetched = ranges_missing_from(old_file_);
  ASSERT_EQ(fetched.size(), 3u);
  // The last range fails: everything before it is in the temporary file when the run stops.
  const std::string failing = "bytes=" + std::to_string(fetched.back().offset) + "-";
  server_.handle("/files/0", [&](const httplib::Request& request, httplib::Response& response) {
    if (request.get_header_value("Range").starts_with(failing)) {
      response.status = 503;
      return;
    }
    response.set_content(new_file_, "application/octet-stream");
  });
  EXPECT_TRUE(message_of_failed_install().starts_with("http error: HTTP status server error (503"));
  EXPECT_EQ(testing::read_file(client("data/core.pak")), old_file_);
  EXPECT_GE(fs::file_size(client("data/core.pak.part")), fetched.back().offset - kParameters.max_bytes);

  serve_file(new_file_);
  forget_ranges();
  ASSERT_TRUE(patcher_install(app_));
  EXPECT_EQ(testing::read_file(client("data/core.pak")), new_file_);
  EXPECT_TRUE(no_temporary_file_left());
  // Only the range that failed is fetched again; the first two come from the temporary file now.
  EXPECT_EQ(ranges_asked().size(), 1u);
  EXPECT_EQ(app_.transferred()->fetched_bytes, fetched.back().length);
}

TEST_F(DeltaInstall, AKeptIndexThatDoesNotDescribeTheFileNeverStopsTheUpdate) {
  const ChunkIndex old_index = index_of(old_file_);
  const std::size_t last = old_index.chunks.size() - 1;
  // What makes the first two shapes bite: the new version keeps the old file's first and last chunks, and the
  // first is longer than the last, so that copying a chunk from where such an index puts it runs past the end.
  ASSERT_EQ(index_of(new_file_).chunks.front(), old_index.chunks.front());
  ASSERT_EQ(index_of(new_file_).chunks.back().sha256, old_index.chunks.back().sha256);
  ASSERT_GT(old_index.chunks.front().length, old_index.chunks.back().length);
  ChunkIndex shuffled = old_index;  // each digest on the chunk before its own, the first one's on the last
  for (std::size_t i = 0; i <= last; ++i) shuffled.chunks[i].sha256 = old_index.chunks[(i + 1) % (last + 1)].sha256;
  ChunkIndex last_cut_late = old_index;  // the last cut one byte later, every chunk keeping its digest
  last_cut_late.chunks[last - 1].length += 1;
  last_cut_late.chunks[last].offset += 1;
  last_cut_late.chunks[last].length -= 1;
  ASSERT_TRUE(parse_chunk_index(encode_chunk_index(shuffled)));
  ASSERT_TRUE(parse_chunk_index(encode_chunk_index(last_cut_late)));
  const std::string sound = encode_chunk_index(old_index);
  struct Case {
    const char* name;
    std::string kept;
  };
  const Case cases[] = {
      {"digests shuffled", encode_chunk_index(shuffled)},
      {"a cut moved", encode_chunk_index(last_cut_late)},
      {"cut short", sound.substr(0, sound.size() - 10)},
      {"garbage of the same length", random_bytes(sound.size(), 25)},
      {"the index of a file of another size", index_bytes(old_file_ + "x")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(install_old_version_keeping_its_index());
    testing::write_file(*kept_index_file(), c.kept);
    publish();
    ASSERT_EQ(message_of_failed_install(), "(installed)");
    EXPECT_EQ(testing::read_file(client("data/core.pak")), new_file_);
    EXPECT_TRUE(no_temporary_file_left());
    EXPECT_EQ(kept_index(), index_bytes(new_file_));
    // Built from ranges and what the file really holds, without a whole download, and counted as it came.
    for (const std::string& range : ranges_asked()) EXPECT_FALSE(range.empty());
    EXPECT_EQ(app_.transferred()->fetched_bytes, bytes_asked());
    EXPECT_EQ(app_.transferred()->reused_bytes, new_file_.size() - bytes_asked());
    EXPECT_EQ(last_progress()["overall_downloaded"], new_file_.size());
  }
}

TEST_F(DeltaInstall, AFailedBuildFromAKeptIndexForgetsTheIndex) {
  ASSERT_NO_FATAL_FAILURE(install_old_version_keeping_its_index());
  publish();
  server_.handle("/files/0", [](const httplib::Request&, httplib::Response& response) { response.status = 503; });
  EXPECT_TRUE(message_of_failed_install().starts_with("http error: HTTP status server error (503"));
  EXPECT_EQ(testing::read_file(client("data/core.pak")), old_file_);
  EXPECT_FALSE(kept_index_file()) << "the next run reads the file instead";
}

TEST_F(DeltaInstall, RangesThatFailTheDigestLeaveTheFileToOneWholeDownload) {
  const std::vector<Placement> fetched = ranges_missing_from(old_file_);
  ASSERT_EQ(fetched.size(), 3u);
  auto lying_in = [&](std::initializer_list<std::size_t> which) {
    std::string lying = new_file_;
    for (std::size_t i : which) lying[fetched[i].offset + fetched[i].length / 2] ^= 0x01;
    return lying;
  };
  struct Case {
    const char* name;
    std::string ranges_from;  // what the server cuts its ranges from; the whole file it sends is sound
    bool index_kept;
    std::uint64_t first_lying_length;  // received at least, whether the check is made by chunk or on the whole file
  };
  const Case cases[] = {
      {"every range lies", lying_in({0, 1, 2}), false, fetched[0].length},
      {"only the second range lies", lying_in({1}), false, fetched[1].length},
      {"every range lies, the old file's index kept", lying_in({0, 1, 2}), true, fetched[0].length},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    back_to_old_version();
    if (c.index_kept) {
      ASSERT_NO_FATAL_FAILURE(install_old_version_keeping_its_index());
    }
    publish();
    serve_file(new_file_, /*honour_ranges=*/true, c.ranges_from);
    ASSERT_EQ(message_of_failed_install(), "(installed)");
    EXPECT_EQ(testing::read_file(client("data/core.pak")), new_file_);
    EXPECT_TRUE(no_temporary_file_left());
    EXPECT_EQ(kept_index(), index_bytes(new_file_));
    // At most one round of ranges (reading the file with a kept index changes nothing, so none again), then one
    // whole download; every byte received counts as fetched, and the run's progress still ends at its total.
    const auto asked = ranges_asked();
    EXPECT_LE(asked.size(), fetched.size() + 1);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), ""), 1);
    EXPECT_EQ(asked.back(), "");
    EXPECT_LE(bytes_asked(), plan_from(old_file_).fetched_bytes);
    EXPECT_GE(app_.transferred()->fetched_bytes, new_file_.size() + c.first_lying_length);
    EXPECT_LE(app_.transferred()->fetched_bytes, bytes_asked() + new_file_.size());
    EXPECT_EQ(app_.transferred()->reused_bytes, 0u);
    EXPECT_EQ(last_progress()["overall_downloaded"], new_file_.size());
    EXPECT_EQ(last_progress()["downloaded"], new_file_.size());
  }
}

TEST_F(DeltaInstall, WithoutAKeptIndexTheOldFileIsReadOnce) {
  // Large enough that the reading buffers' run past the middle, and the few chunks cut twice where the two halves
  // meet, are a small share of it.
  const std::string old_file = random_bytes(24 << 20, 30);
  std::string new_file = old_file;
  for (std::size_t at : {1'000'000u, 9'000'000u, 17'000'000u}) new_file.replace(at, 4096, random_bytes(4096, at));
  new_file.insert((11 << 20) + 12345, random_bytes(64 * 1024, 31));
  testing::write_file(client("data/core.pak"), old_file);
  publish_version("2.0", new_file, index_bytes(new_file));

  std::uint64_t read_bytes = 0;
  const std::uint64_t read_from_any_file_before = bytes_read_from_any_file;
  {
    ReadsOf reads(client("data/core.pak"));
    ASSERT_TRUE(patcher_install(app_));
    read_bytes = reads.bytes();
  }
  // Nor is the new file read back for its digest: each chunk was checked against the index as it was written.
  EXPECT_LT(bytes_read_from_any_file - read_from_any_file_before, old_file.size() + old_file.size() / 2);
  EXPECT_TRUE(testing::read_file(client("data/core.pak")) == new_file);
  EXPECT_TRUE(no_temporary_file_left());
  // Read to its end once: a second pass to copy what the first found would read it all again.
  EXPECT_GE(read_bytes, old_file.size());
  EXPECT_LT(read_bytes, old_file.size() + old_file.size() / 2);
  // And the same ranges fetched as a plan made from the whole old file's chunks would fetch.
  const delta::Plan plan = delta::plan(index_of(new_file), {{chunks_of(old_file)}}, 4 << 20);
  EXPECT_EQ(bytes_asked(), plan.fetched_bytes);
  EXPECT_EQ(app_.transferred()->fetched_bytes, plan.fetched_bytes);
  EXPECT_EQ(app_.transferred()->reused_bytes, new_file.size() - plan.fetched_bytes);
  EXPECT_EQ(last_progress()["downloaded"], new_file.size());
}

TEST_F(DeltaInstall, TheNewFileIsRebuiltExactlyWhateverMovedInIt) {
  const std::vector<Chunk> cuts = chunks_of(old_file_);
  ASSERT_GT(cuts.size(), 8u);
  const std::size_t border = cuts[4].offset;  // where the old file's fourth chunk ends and its fifth begins
  const std::string fifth = old_file_.substr(cuts[5].offset, cuts[5].length);
  struct Case {
    const char* name;
    std::function<std::string(std::string)> change;
  };
  const Case cases[] = {
      {"a byte changed on each side of a cut",
       [&](std::string data) {
         data[border - 1] ^= 0x01;
         data[border] ^= 0x01;
         return data;
       }},
      {"bytes inserted at a cut", [&](std::string data) { return data.insert(border, random_bytes(5000, 32)); }},
      {"bytes inserted at the start", [&](std::string data) { return data.insert(0, random_bytes(100, 33)); }},
      {"bytes appended", [&](std::string data) { return data + random_bytes(70'000, 34); }},
      {"a stretch across a cut removed", [&](std::string data) { return data.erase(border - 3000, 9000); }},
      {"a whole chunk removed", [&](std::string data) { return data.erase(cuts[5].offset, cuts[5].length); }},
      {"the end cut off", [&](std::string data) { return data.substr(0, data.size() - 100'000); }},
      {"a chunk repeated further on", [&](std::string data) { return data.insert(cuts[8].offset, fifth + fifth); }},
      {"the last third moved to the front",
       [&](std::string data) { return data.substr(2 << 20) + data.substr(0, 2 << 20); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    back_to_old_version();
    new_file_ = c.change(old_file_);
    publish();
    ASSERT_EQ(message_of_failed_install(), "(installed)");
    EXPECT_TRUE(testing::read_file(client("data/core.pak")) == new_file_);
    EXPECT_TRUE(no_temporary_file_left());
    // No whole download: what the old file lacks came by range, exactly as much as a plan of its chunks says.
    for (const std::string& range : ranges_asked()) EXPECT_FALSE(range.empty());
    EXPECT_EQ(bytes_asked(), plan_from(old_file_).fetched_bytes);
    EXPECT_EQ(app_.transferred()->reused_bytes, plan_from(old_file_).reused_bytes);
  }
}

// Stopped while the ranges come, whether they trickle from a slow server or wait for the download limit at its
// floor: the run ends within moments as cancelled, places nothing and records nothing, and the next run builds the
// file from what is on disk, fetching by range only what is still missing.
TEST_F(DeltaInstall, ACancelDuringARebuildStopsPromptlyAndTheNextRunResumes) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> limit;
    std::chrono::milliseconds pause;
  };
  const Case cases[] = {
      {"a dripping server", std::nullopt, std::chrono::milliseconds(200)},
      {"the download limit at its floor", kMinDownloadLimit, std::chrono::milliseconds(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    back_to_old_version();
    publish();
    const std::size_t done_before = app_.events_named("patcher:done").size();
    auto log = std::make_shared<testing::ServerLog>();
    server_.handle("/files/0", testing::dripping(new_file_, log, c.pause, 2048));
    app_.set_download_limit(c.limit);

    auto running = std::async(std::launch::async, [&] { return patcher_install(app_); });
    for (auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         std::chrono::steady_clock::now() < give_up;) {
      std::lock_guard lock(log->mutex);
      if (!log->bytes_sent.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto asked = std::chrono::steady_clock::now();
    app_.install_cancellation().request();
    auto outcome = running.get();
    const auto took = std::chrono::steady_clock::now() - asked;

    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_TRUE(std::holds_alternative<Cancelled>(*outcome));
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_TRUE(testing::read_file(client("data/core.pak")) == old_file_) << "nothing unverified is placed";
    EXPECT_EQ(testing::read_file(dir_.path() / "install.json"), "{\n  \"version\": \"1.0\"\n}");
    EXPECT_EQ(app_.events_named("patcher:done").size(), done_before);
    EXPECT_TRUE(fs::exists(client("data/core.pak.part"))) << "what was built is kept";

    app_.set_download_limit(std::nullopt);
    serve_file(new_file_);
    ASSERT_EQ(message_of_failed_install(), "(installed)");
    EXPECT_TRUE(testing::read_file(client("data/core.pak")) == new_file_);
    EXPECT_TRUE(no_temporary_file_left());
    for (const std::string& range : ranges_asked()) EXPECT_FALSE(range.empty());
    EXPECT_LE(bytes_asked(), plan_from(old_file_).fetched_bytes);
  }
}

}  // namespace
}  // namespace quillmere
