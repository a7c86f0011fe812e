#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/test_server.h"

namespace quillmere::testing {

struct ReleaseFile {
  std::string path;
  std::string content;
  std::string sha256;                      // empty: the content's own digest
  std::string url;                         // empty: where this release serves it
  std::optional<std::string> chunk_index;  // served at /chunks/<n> and named in the manifest with its digest
};

// A release published on a TestServer: its manifest at /client/manifest, each file at /files/<n> and its chunk
// index, if it has one, at /chunks/<n>.
class Release {
 public:
  Release(TestServer& server, std::string version) : server_(server), version_(std::move(version)) {}

  // Returns the URL path that serves the file.
  std::string add(ReleaseFile file);
  void publish();
  std::string manifest_json() const;
  const std::vector<ReleaseFile>& files() const { return files_; }

  std::string channel = "live";
  // Absent unless set, as in a release written before they existed.
  std::optional<std::uint64_t> sequence;
  std::optional<std::string> expires;

 private:
  TestServer& server_;
  std::string version_;
  std::vector<ReleaseFile> files_;
};

}  // namespace quillmere::testing
