/*
 * Builds a release on a TestServer. add serves each file's content at the next /files/<n> path and
 * fills in a missing digest or URL. publish serves the manifest as it stands when called, so files
 * added later are not in that served text.
 */
#include "support/release.h"

#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

namespace quillmere::testing {

std::string Release::add(ReleaseFile file) {
  // The number is the count of files before this one, so the first file is /files/0 and its chunk
  // index is /chunks/0.
  std::string served_at = "/files/" + std::to_string(files_.size());
  // A digest set beforehand is kept, so a test can publish one that does not match the content.
  if (file.sha256.empty()) file.sha256 = sha256_hex(file.content);
  if (file.url.empty()) file.url = server_.url(served_at);
  server_.serve(served_at, file.content);
  if (file.chunk_index) server_.serve("/chunks/" + std::to_string(files_.size()), *file.chunk_index);
  files_.push_back(std::move(file));
  return served_at;
}

std::string Release::manifest_json() const {
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const ReleaseFile& file = files_[i];
    // The size always comes from the served content, even when the file's URL points elsewhere.
    files.push_back({{"path", file.path}, {"url", file.url}, {"sha256", file.sha256}, {"size", file.content.size()}});
    if (file.chunk_index) {
      files.back()["chunkIndex"] = {{"url", server_.url("/chunks/" + std::to_string(i))},
                                    {"sha256", sha256_hex(*file.chunk_index)},
                                    {"size", file.chunk_index->size()}};
    }
    total += file.content.size();
  }
  nlohmann::ordered_json manifest{{"version", version_}, {"channel", channel}, {"releasedAt", "2026-12-01T00:00:00Z"}};
  if (sequence) manifest["sequence"] = *sequence;
  if (expires) manifest["expires"] = *expires;
  manifest["totalSize"] = total;
  manifest["files"] = files;
  return manifest.dump();
}

void Release::publish() { server_.serve("/client/manifest", manifest_json()); }

}  // namespace quillmere::testing
