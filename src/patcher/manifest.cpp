#include "patcher/manifest.h"

#include <unordered_set>

#include "patcher/http_client.h"
#include "patcher/locations.h"
#include "patcher/manifest_signature.h"

namespace quillmere {
namespace {

// The release tool writes about 340 bytes per file, so this admits some 190,000 files. Reading keeps no more than
// one file's record at a time besides the list of files, so a manifest at the limit costs a few hundred MiB at most
// however it is made up, and a server sending without end cannot exhaust memory.
constexpr std::uint64_t kManifestLimitMib = 64;

}  // namespace

std::string manifest_url(std::string_view base_url) {
  while (base_url.ends_with('/')) base_url.remove_suffix(1);
  return std::string(base_url) + "/client/manifest";
}

PatcherResult<Manifest> fetch_manifest(const PatcherHost& host) {
  if (host.api_base_url().empty()) return Failure{PatcherError(error::BackendNotConfigured{})};
  const std::string url = manifest_url(host.api_base_url());

  auto client = http::Client::create({.whole_request_timeout = true});
  if (!client) return Failure{PatcherError(error::Http{client.error()})};

  std::string body;
  auto received = client->get(url, kManifestLimitMib << 20, [&body](std::span<const char> piece) {
    body.append(piece.data(), piece.size());
    return true;
  });
  if (!received && received.error().body_too_large) {
    return Failure{PatcherError(
        error::Http{"manifest larger than " + std::to_string(kManifestLimitMib) + " MiB for url (" + url + ")"})};
  }
  if (!received) return Failure{PatcherError(error::Http{received.error().description})};
  if (!host.manifest_public_key().empty()) {
    auto signed_by_key = check_manifest_signature(*client, url, body, host.manifest_public_key());
    if (!signed_by_key) return Failure{std::move(signed_by_key).error()};
  }

  auto manifest = parse_manifest(body);
  if (!manifest) return Failure{PatcherError(error::Http{"error decoding response body"})};
  return std::move(manifest).value();
}

PatcherResult<void> check_manifest_is_current(const Manifest& manifest,
                                              const std::optional<InstalledRelease>& installed, bool signed_by_key,
                                              std::chrono::system_clock::time_point now) {
  auto refuse = [](std::string description) { return Failure{PatcherError(error::Http{std::move(description)})}; };
  // Without both, a mirror could serve an old signed manifest for ever.
  if (signed_by_key && !manifest.sequence) return refuse("the signed manifest has no sequence");
  if (signed_by_key && !manifest.expires) return refuse("the signed manifest has no expiry time");
  if (manifest.expires && *manifest.expires <= now) {
    return refuse("the manifest expired at " + to_utc_text(*manifest.expires));
  }
  if (installed && manifest.channel != installed->channel) {
    return refuse("the manifest is for the channel " + to_json_string(manifest.channel) + ", not " +
                  to_json_string(installed->channel) + " of the installed release");
  }
  if (installed && installed->sequence && manifest.sequence && *manifest.sequence < *installed->sequence) {
    return refuse("the manifest is older than the installed release (sequence " + std::to_string(*manifest.sequence) +
                  " < " + std::to_string(*installed->sequence) + ")");
  }
  // A path listed twice would be installed with its last content and then never match its first: the status would
  // read "outdated" for ever. Paths that would name one file in other spellings ("a//b", "./a") are unsafe and
  // refused on their own.
  std::unordered_set<std::string_view> paths;
  paths.reserve(manifest.files.size());
  for (const ManifestFile& file : manifest.files) {
    if (!paths.insert(file.path).second) return refuse("the manifest lists " + to_json_string(file.path) + " twice");
  }
  return {};
}

PatcherResult<Manifest> fetch_current_manifest(const PatcherHost& host) {
  auto manifest = fetch_manifest(host);
  if (!manifest) return manifest;
  auto current = check_manifest_is_current(*manifest, read_installed_release(host), !host.manifest_public_key().empty(),
                                           std::chrono::system_clock::now());
  if (!current) return Failure{std::move(current).error()};
  return manifest;
}

}  // namespace quillmere
