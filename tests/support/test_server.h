#pragma once

#include <httplib.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace quillmere::testing {

// A real HTTP server on a free loopback port, run on its own thread for the life of the object. What it
// answers can change while it runs; unknown paths get 404.
class TestServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;
  ~TestServer();

  std::string base_url() const;
  std::string url(const std::string& path) const;

  void serve(const std::string& path, std::string body, int status = 200);
  void handle(const std::string& path, Handler handler);
  void remove(const std::string& path);

  int requests_for(const std::string& path) const;
  int total_requests() const;

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, Handler> handlers_;
  std::map<std::string, int> requests_;
};

}  // namespace quillmere::testing
