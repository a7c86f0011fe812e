/*
 * Implements RawServer. The constructor binds an ephemeral loopback port and starts one thread
 * that accepts connections one at a time. For each connection it reads up to the end of the
 * request head, records that head and sends the fixed bytes. It then closes, holds or floods the
 * connection, according to the After mode. A held connection does not stop the next accept, but a
 * flooded one does until its client leaves or the server stops. The destructor ends the loop by
 * closing the listener, which makes accept fail.
 */
#include "support/raw_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace quillmere::testing {
namespace {

int bind_loopback(int& port) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot bind a loopback port");
  }
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return listener;
}

}  // namespace

RawServer::RawServer(std::string response) : RawServer(std::move(response), After::Close) {}

RawServer::RawServer(NeverAnswer) : RawServer(std::string(), After::Hold) {}

RawServer::RawServer(ThenStall stall) : RawServer(std::move(stall.response), After::Hold) {}

RawServer::RawServer(EndlessBody endless) : RawServer(std::move(endless.head), After::SendForever) {}

RawServer::RawServer(std::string response, After after) : response_(std::move(response)), after_(after) {
  // The port is bound and listened on before the thread starts, so serve never accepts on a
  // listener that is not yet set up.
  listener_ = bind_loopback(port_);
  ::listen(listener_, 16);
  thread_ = std::thread([this] { serve(); });
}

void RawServer::serve() {
  for (;;) {
    int connection = ::accept(listener_, nullptr, nullptr);
    if (connection < 0) return;
    std::string request;
    char buffer[4096];
    // Stops at the blank line ending the head. A client that closes or errors early leaves a
    // partial request, which is still recorded and answered.
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
      if (count <= 0) break;
      request.append(buffer, static_cast<std::size_t>(count));
    }
    {
      std::lock_guard lock(mutex_);
      // When no blank line arrived, find returns npos and substr keeps the whole partial text.
      last_request_ = request.substr(0, request.find("\r\n\r\n"));
    }
    ::send(connection, response_.data(), response_.size(), MSG_NOSIGNAL);
    if (after_ == After::Hold) {
      std::lock_guard lock(mutex_);
      held_.push_back(connection);
      request_held_.notify_all();
      continue;
    }
    if (after_ == After::SendForever) send_forever(connection);
    ::shutdown(connection, SHUT_RDWR);
    ::close(connection);
  }
}

void RawServer::send_forever(int connection) {
  // A send that cannot go on within a moment returns, so that the server still stops when it is destroyed
  // while a client has stopped reading without closing.
  timeval moment{0, 100'000};
  ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &moment, sizeof moment);
  const std::string filler(64 * 1024, 'x');
  while (!stopping_) {
    // A send cut short by the 100 ms timeout fails with EAGAIN or EWOULDBLOCK and is retried after
    // stopping_ is checked again.
    if (::send(connection, filler.data(), filler.size(), MSG_NOSIGNAL) < 0 && errno != EAGAIN && errno != EWOULDBLOCK &&
        errno != EINTR) {
      return;  // the client went away
    }
  }
}

RawServer::~RawServer() {
  // Set first, so that a flooding send_forever loop notices it within one send timeout and lets
  // the thread finish.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  ::close(listener_);
  // Joined before held_ is read without the lock, so serve can no longer add to it.
  thread_.join();
  for (int connection : held_) {
    ::shutdown(connection, SHUT_RDWR);
    ::close(connection);
  }
}

std::string RawServer::last_request() const {
  std::lock_guard lock(mutex_);
  return last_request_;
}

bool RawServer::wait_for_held(std::size_t count, std::chrono::seconds limit) {
  std::unique_lock lock(mutex_);
  // held_ only grows while the server lives, so this counts connections held so far, not those a
  // client still waits on.
  return request_held_.wait_for(lock, limit, [&] { return held_.size() >= count; });
}

int closed_port() {
  int port = 0;
  int listener = bind_loopback(port);
  ::close(listener);  // bound but never listening: the port is now free and refuses connections
  return port;
}

}  // namespace quillmere::testing
