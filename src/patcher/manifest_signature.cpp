#include "patcher/manifest_signature.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstdint>
#include <memory>

namespace quillmere {
namespace {

constexpr std::size_t kPublicKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;
// A signature is 88 characters of base64; anything much longer is not one and is not read further.
constexpr std::size_t kMaxSignatureBytes = 1024;

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

bool ed25519_verifies(const std::vector<unsigned char>& public_key, std::string_view message,
                      const std::vector<unsigned char>& signature) {
  std::unique_ptr<EVP_PKEY, PkeyFree> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
  std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
  // Ed25519 hashes the message itself, so no digest is named and the message goes in whole.
  return key && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
         EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace

std::optional<std::vector<unsigned char>> decode_base64(std::string_view text, std::size_t length) {
  const std::size_t data_chars = (length * 4 + 2) / 3;
  const std::size_t padded_chars = (length + 2) / 3 * 4;
  if (text.size() != padded_chars) return std::nullopt;
  for (std::size_t i = data_chars; i < padded_chars; ++i) {
    if (text[i] != '=') return std::nullopt;
  }
  std::vector<unsigned char> bytes;
  bytes.reserve(length);
  std::uint32_t bits = 0;
  int pending = 0;
  for (char c : text.substr(0, data_chars)) {
    int value = base64_value(c);
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      bytes.push_back(static_cast<unsigned char>(bits >> pending));
    }
  }
  // The bits left over after the last byte must be zero: otherwise several texts would stand for one value.
  if ((bits & ((1u << pending) - 1)) != 0) return std::nullopt;
  return bytes;
}

bool manifest_signature_verifies(std::string_view public_key_base64, std::string_view manifest_bytes,
                                 std::string_view signature_base64) {
  auto public_key = decode_base64(public_key_base64, kPublicKeyBytes);
  auto signature = decode_base64(signature_base64, kSignatureBytes);
  if (!public_key || !signature) return false;
  bool verified = ed25519_verifies(*public_key, manifest_bytes, *signature);
  // A refused signature leaves entries in this thread's OpenSSL error queue, where the TLS code of a later
  // request on the same thread would take them for its own.
  ERR_clear_error();
  return verified;
}

PatcherResult<void> check_manifest_signature(http::Client& client, const std::string& manifest_url,
                                             std::string_view manifest_bytes, std::string_view public_key_base64) {
  const std::string url = manifest_url + ".sig";
  std::string signature;
  auto received = client.get(url, kMaxSignatureBytes, [&signature](std::span<const char> piece) {
    signature.append(piece.data(), piece.size());
    return true;
  });
  // A body beyond the limit cannot be a signature: it is refused below like any other that does not verify.
  if (!received && !received.error().body_too_large) {
    return Failure{PatcherError(error::Http{"manifest signature missing: " + received.error().description})};
  }
  // A signature file saved by an editor or `echo` ends with a line break, which is no part of it.
  std::string_view text = signature;
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.ends_with('\r')) text.remove_suffix(1);
  if (!received || !manifest_signature_verifies(public_key_base64, manifest_bytes, text)) {
    return Failure{PatcherError(error::Http{"manifest signature does not verify for url (" + url + ")"})};
  }
  return {};
}

}  // namespace quillmere
