#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillmere::testing {

// Answers every connection on a loopback port with the same bytes, exactly as given, and remembers the
// last request's head (request line and headers). For answers no well-behaved server library would send.
class RawServer {
 public:
  // Marks a server that reads each request and then holds its connection without answering, as a stalled
  // link does, until the server is destroyed; every held connection is then closed, so that a client still
  // waiting on one sees it drop.
  struct NeverAnswer {};
  // Marks a server that sends `response` (typically headers and part of a body) and then holds the
  // connection like NeverAnswer: a body that stalls half-way.
  struct ThenStall {
    std::string response;
  };
  // Marks a server that sends `head` and then body bytes without end, until the client goes away.
  struct EndlessBody {
    std::string head;
  };

  explicit RawServer(std::string response);
  explicit RawServer(NeverAnswer);
  explicit RawServer(ThenStall stall);
  explicit RawServer(EndlessBody endless);
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;
  ~RawServer();

  int port() const { return port_; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string last_request() const;
  // Waits until `count` requests are held unanswered; false when fewer arrived within `limit`.
  bool wait_for_held(std::size_t count, std::chrono::seconds limit);

 private:
  enum class After { Close, Hold, SendForever };
  RawServer(std::string response, After after);
  void serve();
  void send_forever(int connection);

  std::string response_;
  After after_;
  std::atomic<bool> stopping_{false};
  int listener_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable request_held_;
  std::string last_request_;
  std::vector<int> held_;
  std::thread thread_;
};

// A loopback port that nobody listens on, so that connecting to it is refused.
int closed_port();

}  // namespace quillmere::testing
