#include "support/test_server.h"

#include <stdexcept>

namespace quillmere::testing {

TestServer::TestServer() {
  server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      ++requests_[request.path];
      if (auto it = handlers_.find(request.path); it != handlers_.end()) handler = it->second;
    }
    if (handler) handler(request, response);
    else response.status = 404;
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
  // The socket already listens, so requests made before the thread runs simply wait in the backlog.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // A stop() that comes before the server runs is lost and leaves the thread accepting for ever, so the
  // server is not handed out before it runs.
  while (!server_.is_running()) std::this_thread::yield();
}

TestServer::~TestServer() {
  server_.stop();
  thread_.join();
}

std::string TestServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string TestServer::url(const std::string& path) const { return base_url() + path; }

void TestServer::serve(const std::string& path, std::string body, int status) {
  handle(path, [body = std::move(body), status](const httplib::Request&, httplib::Response& response) {
    // A 200 is left to the library, which then answers a Range request with 206 as a real server does.
    if (status != 200) response.status = status;
    response.set_content(body, "application/octet-stream");
  });
}

void TestServer::handle(const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[path] = std::move(handler);
}

void TestServer::remove(const std::string& path) {
  std::lock_guard lock(mutex_);
  handlers_.erase(path);
}

int TestServer::requests_for(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = requests_.find(path);
  return it == requests_.end() ? 0 : it->second;
}

int TestServer::total_requests() const {
  std::lock_guard lock(mutex_);
  int total = 0;
  for (const auto& [path, count] : requests_) total += count;
  return total;
}

}  // namespace quillmere::testing
