// Build-time tool: turns the page's build output into the asset table compiled into the launcher.
// It writes one C++ source with every file's Brotli stream, the content hashes of the page's
// scripts and the content security policy of its responses, and a gperf keyword file from which
// gperf makes the perfect-hash index over the "/"-prefixed paths. The policy file is not a page
// file: when it lies in the page directory, it stays out of the table.
//
// usage: pack_assets <page directory> <policy file> <bytes.cpp> <index.gperf>

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "assets/packed_assets.h"
#include "core/result.h"

namespace fs = std::filesystem;
using quillmere::Failure;
using quillmere::Result;
using quillmere::packed::kScriptHashCount;

namespace {

struct PageFile {
  std::string key;
  fs::path path;
};

struct IndexEntry {
  std::string key;
  std::uint32_t offset;
  std::uint32_t compressed_size;
  std::uint32_t size;
};

struct HashedScript {
  std::string_view key_prefix;
  std::string_view description;
  bool required;
};

// The order is the order of the hashes in the table.
constexpr std::array<HashedScript, kScriptHashCount> kHashedScripts{{
    {"/assets/event-", "event chunk", false},
    {"/assets/window-", "window chunk", false},
    {"/assets/index-", "main script", true},
}};

Result<std::vector<PageFile>, std::string> list_page_files(const fs::path& root, const fs::path& policy_path) {
  std::vector<PageFile> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    std::error_code not_same;
    if (it->is_regular_file() && !fs::equivalent(it->path(), policy_path, not_same)) {
      files.push_back({"/" + it->path().lexically_relative(root).generic_string(), it->path()});
    }
  }
  if (error) return Failure{"cannot read " + root.string() + ": " + error.message()};
  if (files.empty()) return Failure{root.string() + " holds no files"};
  std::ranges::sort(files, {}, &PageFile::key);
  return files;
}

bool is_script_of(std::string_view key, const HashedScript& script) {
  if (!key.starts_with(script.key_prefix) || !key.ends_with(".js")) return false;
  std::string_view hash_part = key.substr(script.key_prefix.size(), key.size() - script.key_prefix.size() - 3);
  return !hash_part.empty() && hash_part.find('/') == std::string_view::npos;
}

// The keys of the hashed scripts, in table order; each must be there exactly once.
Result<std::array<std::string, kScriptHashCount>, std::string> find_hashed_scripts(const std::vector<PageFile>& files,
                                                                                   const fs::path& root) {
  std::array<std::string, kScriptHashCount> keys;
  for (std::size_t i = 0; i < kHashedScripts.size(); ++i) {
    const HashedScript& script = kHashedScripts[i];
    for (const PageFile& file : files) {
      if (!is_script_of(file.key, script)) continue;
      if (!keys[i].empty()) {
        return Failure{root.string() + " holds two files for the " + std::string(script.description) + ": " + keys[i] +
                       " and " + file.key + "; clean the page build and build it again"};
      }
      keys[i] = file.key;
    }
    // A chunk exists only once some screen loads it, so only the main script is required.
    if (keys[i].empty() && script.required) {
      return Failure{root.string() + " has no " + std::string(script.description) + " (" +
                     std::string(script.key_prefix) + "*.js); the page build is incomplete"};
    }
  }
  return keys;
}

Result<std::string, std::string> read_whole_file(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) return Failure{"cannot read " + path.string() + ": " + error.message()};
  std::string bytes(size, '\0');
  std::ifstream in(path, std::ios::binary);
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  if (!in || static_cast<std::uintmax_t>(in.gcount()) != size) return Failure{"cannot read " + path.string()};
  return bytes;
}

Result<std::string, std::string> compress(std::string_view bytes) {
  std::string compressed(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t compressed_size = compressed.size();
  if (compressed.empty() ||
      !BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &compressed_size,
                             reinterpret_cast<std::uint8_t*>(compressed.data()))) {
    return Failure{std::string("Brotli could not compress the file")};
  }
  compressed.resize(compressed_size);
  return compressed;
}

Result<std::string, std::string> script_hash(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &digest_size, EVP_sha256(), nullptr) != 1) {
    return Failure{std::string("SHA-256 failed")};
  }
  unsigned char base64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  int base64_size = EVP_EncodeBlock(base64, digest, static_cast<int>(digest_size));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64), static_cast<std::size_t>(base64_size)) + "'";
}

// The policy goes out as one header value, so it is one line of printable ASCII; the line feed that an
// editor leaves at the end of a file is not part of it.
Result<std::string, std::string> read_policy(const fs::path& path) {
  auto text = read_whole_file(path);
  if (!text) return text;
  if (text->ends_with('\n')) text->pop_back();
  const bool printable = std::ranges::all_of(*text, [](char c) { return c >= 0x20 && c < 0x7f; });
  if (text->empty() || !printable) {
    return Failure{path.string() + " is not a content security policy: one line of printable ASCII"};
  }
  return text;
}

// A quoted literal that C++ and gperf both read back byte for byte. Octal escapes always take three
// digits, so a digit after one can never be taken into it.
void write_quoted(std::ostream& out, std::string_view bytes) {
  out << '"';
  for (const char character : bytes) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\' && byte != '?') {
      out << static_cast<char>(byte);
    } else {
      out << '\\' << static_cast<char>('0' + (byte >> 6)) << static_cast<char>('0' + ((byte >> 3) & 7))
          << static_cast<char>('0' + (byte & 7));
    }
  }
  out << '"';
}

// Long byte strings go out as adjacent literals, one line each, so the source stays readable by tools.
void write_byte_string(std::ostream& out, std::string_view bytes) {
  constexpr std::size_t kBytesPerLine = 40;
  if (bytes.empty()) out << "\n    \"\"";
  for (std::size_t at = 0; at < bytes.size(); at += kBytesPerLine) {
    out << "\n    ";
    write_quoted(out, bytes.substr(at, kBytesPerLine));
  }
}

std::string bytes_source(std::string_view compressed_bytes, const std::array<std::string, kScriptHashCount>& hashes,
                         std::string_view policy) {
  std::ostringstream out;
  out << "// Generated by pack_assets from the page's build output.\n"
         "#include \"assets/packed_assets.h\"\n\n"
         "namespace quillmere::packed {\n\n"
         "const char kCompressedBytes[] =";
  write_byte_string(out, compressed_bytes);
  out << ";\n\nstatic const std::string_view kPresentScriptHashes[] = {\n";
  for (const std::string& hash : hashes) {
    if (!hash.empty()) out << "    \"" << hash << "\",\n";
  }
  out << "};\nconst std::span<const std::string_view> kScriptHashes = kPresentScriptHashes;\n\n"
         "const std::string_view kContentSecurityPolicy =";
  write_byte_string(out, policy);
  out << ";\n\n}  // namespace quillmere::packed\n";
  return out.str();
}

std::string index_keywords(const std::vector<IndexEntry>& entries) {
  std::ostringstream out;
  out << "%language=C++\n"
         "%define class-name PackedAssetIndex\n"
         "%define lookup-function-name find\n"
         "%define slot-name path\n"
         "%define initializer-suffix ,0,0,0\n"
         "%struct-type\n"
         "%omit-struct-type\n"
         "%readonly-tables\n"
         "%compare-lengths\n"
         "%{\n"
         "// Generated by pack_assets; gperf turns it into the asset table's perfect-hash index.\n"
         "#include <stddef.h>\n"
         "#include <string.h>\n\n"
         "#include \"assets/packed_assets.h\"\n\n"
         "namespace quillmere::packed {\n"
         "%}\n"
         "struct PackedAsset;\n"
         "%%\n";
  for (const IndexEntry& entry : entries) {
    write_quoted(out, entry.key);
    out << ", " << entry.offset << ", " << entry.compressed_size << ", " << entry.size << '\n';
  }
  out << "%%\n"
         "const PackedAsset* find_packed_asset(std::string_view path) {\n"
         "  return PackedAssetIndex::find(path.data(), path.size());\n"
         "}\n\n"
         "}  // namespace quillmere::packed\n";
  return out.str();
}

// Written beside the target and renamed over it, so that a failed run never leaves a half-written
// output that looks newer than its inputs.
Result<void, std::string> write_output(const fs::path& path, std::string_view text) {
  fs::path partial = path;
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) return Failure{"cannot write " + partial.string()};
  }
  std::error_code error;
  fs::rename(partial, path, error);
  if (error) return Failure{"cannot write " + path.string() + ": " + error.message()};
  return {};
}

Result<void, std::string> pack(const fs::path& root, const fs::path& policy_path, const fs::path& bytes_path,
                               const fs::path& index_path) {
  auto policy = read_policy(policy_path);
  if (!policy) return Failure{std::move(policy).error()};
  auto files = list_page_files(root, policy_path);
  if (!files) return Failure{std::move(files).error()};
  auto script_keys = find_hashed_scripts(*files, root);
  if (!script_keys) return Failure{std::move(script_keys).error()};

  std::string compressed_bytes;
  std::vector<IndexEntry> entries;
  std::array<std::string, kScriptHashCount> hashes;
  for (const PageFile& file : *files) {
    auto bytes = read_whole_file(file.path);
    if (!bytes) return Failure{std::move(bytes).error()};
    auto compressed = compress(*bytes);
    if (!compressed) return Failure{std::move(compressed).error() + ": " + file.path.string()};
    constexpr std::size_t kLimit = std::numeric_limits<std::uint32_t>::max();
    if (bytes->size() > kLimit || compressed_bytes.size() + compressed->size() > kLimit) {
      return Failure{"the page is too large for the asset table at " + file.path.string()};
    }
    entries.push_back({file.key, static_cast<std::uint32_t>(compressed_bytes.size()),
                       static_cast<std::uint32_t>(compressed->size()), static_cast<std::uint32_t>(bytes->size())});
    compressed_bytes += *compressed;
    for (std::size_t i = 0; i < kScriptHashCount; ++i) {
      if (file.key != (*script_keys)[i]) continue;
      auto hash = script_hash(*bytes);
      if (!hash) return Failure{std::move(hash).error()};
      hashes[i] = std::move(*hash);
    }
  }

  if (auto written = write_output(bytes_path, bytes_source(compressed_bytes, hashes, *policy)); !written)
    return written;
  return write_output(index_path, index_keywords(entries));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: pack_assets <page directory> <policy file> <bytes.cpp> <index.gperf>\n";
    return 2;
  }
  auto packed = pack(argv[1], argv[2], argv[3], argv[4]);
  if (!packed) {
    std::cerr << "pack_assets: " << packed.error() << '\n';
    return 1;
  }
  return 0;
}
