#include "patcher/verify.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

namespace quillmere {

struct Sha256::State {
  EVP_MD_CTX* context;
};

Sha256::Sha256() : state_(new State{EVP_MD_CTX_new()}) {
  if (!state_->context || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
}

Sha256::~Sha256() {
  EVP_MD_CTX_free(state_->context);
  delete state_;
}

void Sha256::update(std::span<const char> bytes) { EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()); }

std::string Sha256::finish_hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->context, digest, &length);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(length * 2, '0');
  for (unsigned int i = 0; i < length; ++i) {
    hex[2 * i] = kDigits[digest[i] >> 4];
    hex[2 * i + 1] = kDigits[digest[i] & 0x0f];
  }
  return hex;
}

Result<std::string, file_io::IoFailure> sha256_of(const std::filesystem::path& path) {
  // Opening a FIFO for reading would wait for a writer: non-blocking, and only a regular file is read.
  int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return Failure{file_io::from_errno(errno)};
  std::unique_ptr<int, void (*)(int*)> closer(&descriptor, [](int* d) { ::close(*d); });
  struct stat metadata {};
  if (::fstat(descriptor, &metadata) != 0) return Failure{file_io::from_errno(errno)};
  if (!S_ISREG(metadata.st_mode)) return Failure{file_io::IoFailure{0, "not a regular file"}};

  constexpr std::size_t kBufferBytes = 64 * 1024;
  auto buffer = std::make_unique<char[]>(kBufferBytes);
  Sha256 hash;
  for (;;) {
    ssize_t count = ::read(descriptor, buffer.get(), kBufferBytes);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return Failure{file_io::from_errno(errno)};
    if (count == 0) break;
    hash.update({buffer.get(), static_cast<std::size_t>(count)});
  }
  return hash.finish_hex();
}

bool is_safe_relative_path(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return false;
  // Every name between slashes must be a real one, so an empty name rules out a leading, doubled or
  // trailing slash as well as the empty path.
  for (;;) {
    auto slash = path.find('/');
    std::string_view name = path.substr(0, slash);
    if (name.empty() || name == "." || name == "..") return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

namespace {

bool differs_from_disk(const std::filesystem::path& install_root, const ManifestFile& file) {
  if (!is_safe_relative_path(file.path)) return true;
  std::filesystem::path local = install_root / file.path;
  struct stat metadata {};
  // Only a regular file can hold the release's content; anything else (a FIFO, a device) is never opened.
  if (::stat(local.c_str(), &metadata) != 0 || !S_ISREG(metadata.st_mode) ||
      static_cast<std::uint64_t>(metadata.st_size) != file.size) {
    return true;
  }
  auto digest = sha256_of(local);
  return !digest || *digest != file.sha256;
}

}  // namespace

std::vector<std::reference_wrapper<const ManifestFile>> diff_manifest(const std::filesystem::path& install_root,
                                                                      const Manifest& manifest) {
  // Files are taken one at a time by every core, so that a few large files and many small ones both keep every
  // core busy; each answer goes to the file's own slot, so the result keeps manifest order.
  const std::vector<ManifestFile>& files = manifest.files;
  std::vector<char> differs(files.size(), 0);
  std::atomic<std::size_t> next{0};
  auto examine = [&] {
    for (std::size_t i = next++; i < files.size(); i = next++)
      differs[i] = static_cast<char>(differs_from_disk(install_root, files[i]));
  };
  std::size_t helpers = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), files.size());
  std::vector<std::jthread> threads;
  for (std::size_t k = 1; k < helpers; ++k) {
    try {
      threads.emplace_back(examine);
    } catch (const std::system_error&) {
      break;  // fewer threads only make it slower
    }
  }
  examine();
  threads.clear();

  std::vector<std::reference_wrapper<const ManifestFile>> changed;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (differs[i]) changed.emplace_back(files[i]);
  }
  return changed;
}

std::uint64_t sum_of_sizes(std::span<const std::reference_wrapper<const ManifestFile>> files) {
  std::uint64_t sum = 0;
  for (const ManifestFile& file : files) {
    sum = file.size > std::numeric_limits<std::uint64_t>::max() - sum ? std::numeric_limits<std::uint64_t>::max()
                                                                      : sum + file.size;
  }
  return sum;
}

}  // namespace quillmere
