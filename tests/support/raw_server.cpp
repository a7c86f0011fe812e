#include "support/raw_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

RawServer::RawServer(std::string response) : RawServer(std::optional<std::string>(std::move(response))) {}

RawServer::RawServer(NeverAnswer) : RawServer(std::optional<std::string>()) {}

RawServer::RawServer(std::optional<std::string> response) : response_(std::move(response)) {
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
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
      if (count <= 0) break;
      request.append(buffer, static_cast<std::size_t>(count));
    }
    {
      std::lock_guard lock(mutex_);
      last_request_ = request.substr(0, request.find("\r\n\r\n"));
      if (!response_) {
        held_.push_back(connection);
        request_held_.notify_all();
        continue;
      }
    }
    ::send(connection, response_->data(), response_->size(), MSG_NOSIGNAL);
    ::shutdown(connection, SHUT_RDWR);
    ::close(connection);
  }
}

RawServer::~RawServer() {
  ::shutdown(listener_, SHUT_RDWR);
  ::close(listener_);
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
  return request_held_.wait_for(lock, limit, [&] { return held_.size() >= count; });
}

int closed_port() {
  int port = 0;
  int listener = bind_loopback(port);
  ::close(listener);  // bound but never listening: the port is now free and refuses connections
  return port;
}

}  // namespace quillmere::testing
