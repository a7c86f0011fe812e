// A content server on a loopback port for the launcher's quit test: its release has one large file whose body
// arrives a piece at a time, slowly enough that an installation is still sending progress whenever the test
// quits. Prints its base URL on the first line of standard output, then serves until it is killed.
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/test_server.h"

int main() {
  using namespace std::chrono_literals;
  constexpr std::size_t kFileBytes = std::size_t{1} << 30;
  // The installation reports progress once per 256 KiB piece: this makes about ten reports a second.
  static const std::string kDrip(64 * 1024, 'q');

  quillmere::testing::TestServer server;
  nlohmann::ordered_json file = {{"path", "game.bin"},
                                 {"url", server.url("/files/game.bin")},
                                 {"sha256", std::string(64, '0')},
                                 {"size", kFileBytes}};
  nlohmann::ordered_json manifest = {{"version", "1.0"},
                                     {"channel", "live"},
                                     {"releasedAt", "2026-01-01"},
                                     {"totalSize", kFileBytes},
                                     {"files", nlohmann::ordered_json::array({file})}};
  server.serve("/client/manifest", manifest.dump());
  server.handle("/files/game.bin", [](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(kFileBytes, "application/octet-stream",
                                  [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                    std::this_thread::sleep_for(25ms);
                                    return sink.write(kDrip.data(), kDrip.size());
                                  });
  });
  std::cout << server.base_url() << std::endl;
  for (;;) std::this_thread::sleep_for(1h);
}
