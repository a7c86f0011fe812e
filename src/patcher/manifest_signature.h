#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patcher/http_client.h"
#include "patcher/records.h"

namespace quillmere {

// The bytes of canonical, padded base64 text that encodes exactly `length` bytes; nothing for any other
// text, so that a truncated, oversized or re-encoded value is never taken for a good one.
std::optional<std::vector<unsigned char>> decode_base64(std::string_view text, std::size_t length);

// Whether `signature_base64` is an Ed25519 signature of `manifest_bytes` by the key whose raw 32 bytes
// `public_key_base64` encodes. A key or signature of the wrong length never verifies.
bool manifest_signature_verifies(std::string_view public_key_base64, std::string_view manifest_bytes,
                                 std::string_view signature_base64);

// Fetches the signature published beside the manifest ("<manifest URL>.sig") with the manifest's client and
// checks it over the manifest's exact bytes. Fails with an Http error that says whether the signature is
// missing or does not verify.
PatcherResult<void> check_manifest_signature(http::Client& client, const std::string& manifest_url,
                                             std::string_view manifest_bytes, std::string_view public_key_base64);

}  // namespace quillmere
