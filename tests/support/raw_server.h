#pragma once

#include <string>
#include <mutex>
#include <thread>

namespace quillmere::testing {

// Answers every connection on a loopback port with the same bytes, exactly as given, and remembers the
// last request's head (request line and headers). For answers no well-behaved server library would send.
class RawServer {
 public:
  explicit RawServer(std::string response);
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;
  ~RawServer();

  int port() const { return port_; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string last_request() const;

 private:
  std::string response_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::string last_request_;
};

// A loopback port that nobody listens on, so that connecting to it is refused.
int closed_port();

}  // namespace quillmere::testing
