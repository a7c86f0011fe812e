// quillmere-bench-server ROOT: serves the files under ROOT over HTTP on a free loopback port, which
// it prints on its first line, until it is killed. It streams each file from the page cache in large
// pieces so that, on loopback, the client under measurement stays the slower side.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <httplib.h>

namespace {

constexpr std::size_t kPieceBytes = 1024 * 1024;
// The clients keep one connection for a whole run; httplib would otherwise close it every 5 requests.
constexpr std::size_t kRequestsPerConnection = 1'000'000;

bool has_parent_component(std::string_view path) {
  while (!path.empty()) {
    auto slash = path.find('/');
    if (path.substr(0, slash) == "..") return true;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return false;
}

void serve_file(const std::filesystem::path& root, const httplib::Request& request, httplib::Response& response) {
  if (has_parent_component(request.path)) {
    response.status = 403;
    return;
  }
  std::filesystem::path local = root / std::string_view(request.path).substr(1);
  int descriptor = ::open(local.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat metadata {};
  if (descriptor < 0 || ::fstat(descriptor, &metadata) != 0 || !S_ISREG(metadata.st_mode)) {
    if (descriptor >= 0) ::close(descriptor);
    response.status = 404;
    return;
  }
  auto piece = std::make_shared<std::vector<char>>(kPieceBytes);
  response.set_content_provider(
      static_cast<std::size_t>(metadata.st_size), "application/octet-stream",
      [descriptor, piece](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        ssize_t count = ::pread(descriptor, piece->data(), std::min(length, piece->size()), static_cast<off_t>(offset));
        return count > 0 && sink.write(piece->data(), static_cast<std::size_t>(count));
      },
      [descriptor](bool) { ::close(descriptor); });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quillmere-bench-server ROOT\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  httplib::Server server;
  server.set_keep_alive_max_count(kRequestsPerConnection);
  server.Get(".*", [&root](const httplib::Request& request, httplib::Response& response) {
    serve_file(root, request, response);
  });
  int port = server.bind_to_any_port("127.0.0.1");
  if (port < 0) {
    std::perror("quillmere-bench-server: bind");
    return 1;
  }
  std::printf("%d\n", port);
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
