#pragma once

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_server.h"

namespace quillmere::testing {

// What a content server saw and sent: requests under way at once, Range headers and body bytes per path.
struct ServerLog {
  std::mutex mutex;
  int in_flight = 0;
  int most_in_flight = 0;
  std::map<std::string, std::vector<std::string>> ranges;
  std::map<std::string, std::size_t> bytes_sent;

  // Read under the lock: the server's threads may still be answering when a test looks.
  int most_in_flight_so_far() {
    std::lock_guard lock(mutex);
    return most_in_flight;
  }
};

// Serves `content` in chunks with a pause before each, as a slow link delivers it, answering a Range request as
// the library does (206 with the range, or 416).
inline TestServer::Handler dripping(std::string content, std::shared_ptr<ServerLog> log,
                                    std::chrono::milliseconds pause = std::chrono::milliseconds(10),
                                    std::size_t chunk = 64 * 1024) {
  auto shared = std::make_shared<const std::string>(std::move(content));
  return [shared, log, pause, chunk](const httplib::Request& request, httplib::Response& response) {
    {
      std::lock_guard lock(log->mutex);
      log->ranges[request.path].push_back(request.get_header_value("Range"));
      log->most_in_flight = std::max(log->most_in_flight, ++log->in_flight);
    }
    std::string path = request.path;
    response.set_content_provider(
        shared->size(), "application/octet-stream",
        [shared, log, pause, chunk, path](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          std::this_thread::sleep_for(pause);
          std::size_t count = std::min(chunk, length);
          {
            std::lock_guard lock(log->mutex);
            log->bytes_sent[path] += count;
          }
          return sink.write(shared->data() + offset, count);
        },
        [log](bool) {
          std::lock_guard lock(log->mutex);
          --log->in_flight;
        });
  };
}

}  // namespace quillmere::testing
