#include "patcher/manifest.h"

#include "patcher/http_client.h"
#include "patcher/manifest_signature.h"

namespace quillmere {
namespace {

// Far above any real release's manifest, and low enough that a server sending without end cannot
// exhaust memory.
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

}  // namespace quillmere
