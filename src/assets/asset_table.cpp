/*
 * Answers the page's requests from the packed table. lookup_asset percent-decodes the request path
 * and turns ill-formed UTF-8 into replacement characters. It then shapes the result into a
 * "/"-prefixed key, lets find_for_request pick an entry, and has decompress inflate that entry
 * into an owned string with a content type chosen by extension. Nothing is cached, so each lookup
 * decompresses its entry again. script_hashes and content_security_policy only hand out the
 * generated values.
 */
#include "assets/asset_table.h"

#include <brotli/decode.h>

#include <cstdint>
#include <utility>

#include "assets/packed_assets.h"

namespace quillmere {
namespace {

constexpr std::string_view kDocumentKey = "/index.html";
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

int hex_digit_value(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both hex digits must lie inside the text. For example, "a%2Fb" gives "a/b", while "%zz", or
    // a "%4" at the very end, is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_digit_value(text[i + 1]);
      const int low = hex_digit_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    decoded += text[i];
  }
  return decoded;
}

// Each maximal ill-formed subsequence becomes one U+FFFD, as browsers decode UTF-8.
std::string replace_invalid_utf8(std::string_view bytes) {
  std::string valid;
  valid.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      valid += bytes[i++];
      continue;
    }
    // A lead byte of 0x80–0xC1 or 0xF5–0xFF leaves length at 0, so one U+FFFD covers that byte
    // alone. low and high bound only the first continuation byte and are reset for the rest.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    }
    std::size_t taken = 1;
    while (taken < length && i + taken < bytes.size()) {
      const auto next = static_cast<unsigned char>(bytes[i + taken]);
      // A byte outside the range is not consumed. For E2 82 41, taken stops at 2, E2 82 becomes
      // one U+FFFD, and 41 is copied on the next turn.
      if (next < low || next > high) break;
      low = 0x80;
      high = 0xBF;
      ++taken;
    }
    if (length != 0 && taken == length) {
      valid += bytes.substr(i, length);
    } else {
      valid += kReplacementCharacter;
    }
    i += taken;
  }
  return valid;
}

std::string_view content_type_of(std::string_view key) {
  struct Type {
    std::string_view extension;
    std::string_view content_type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html"},    {".js", "text/javascript"}, {".css", "text/css"},
      {".svg", "image/svg+xml"}, {".woff2", "font/woff2"},   {".woff", "font/woff"},
  };
  for (const Type& type : kTypes) {
    if (key.ends_with(type.extension)) return type.content_type;
  }
  return "application/octet-stream";
}

// For example, "/help" tries "/help", then "/help.html", then "/help/index.html", then the
// document. The result is null only when the table lacks "/index.html".
const packed::PackedAsset* find_for_request(const std::string& key) {
  if (const auto* asset = packed::find_packed_asset(key)) return asset;
  if (const auto* asset = packed::find_packed_asset(key + ".html")) return asset;
  if (const auto* asset = packed::find_packed_asset(key + "/index.html")) return asset;
  return packed::find_packed_asset(kDocumentKey);
}

std::optional<Asset> decompress(const packed::PackedAsset& asset) {
  std::string bytes(asset.size, '\0');
  std::size_t decoded_size = bytes.size();
  const auto* compressed = reinterpret_cast<const std::uint8_t*>(packed::kCompressedBytes + asset.offset);
  // The buffer holds exactly the recorded size, so a stream that decodes to more or fewer bytes
  // than that is refused.
  if (BrotliDecoderDecompress(asset.compressed_size, compressed, &decoded_size,
                              reinterpret_cast<std::uint8_t*>(bytes.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      decoded_size != bytes.size()) {
    return std::nullopt;
  }
  // The content type follows the matched entry's path. A client-side route answered by the
  // document is therefore served as text/html.
  return Asset{std::move(bytes), content_type_of(asset.path)};
}

}  // namespace

std::optional<Asset> lookup_asset(std::string_view request_path) {
  std::string path = replace_invalid_utf8(percent_decode(request_path));
  // The slash is dropped first, so "/" becomes "" and then the document key. Likewise, "about/"
  // becomes "/about".
  if (path.ends_with('/')) path.pop_back();
  if (path.empty()) path = kDocumentKey;
  if (!path.starts_with('/')) path.insert(0, 1, '/');
  const packed::PackedAsset* asset = find_for_request(path);
  if (!asset) return std::nullopt;
  return decompress(*asset);
}

std::span<const std::string_view> script_hashes() { return packed::kScriptHashes; }

std::string_view content_security_policy() { return packed::kContentSecurityPolicy; }

}  // namespace quillmere
