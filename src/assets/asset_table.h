#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillmere {

struct Asset {
  std::string bytes;  // decompressed
  std::string_view content_type;
};

// The page's answer to a request for `request_path` (query and fragment already removed). The path
// is percent-decoded: a "%" without two hex digits stays as it is, and decoded bytes that are not
// UTF-8 become U+FFFD. One trailing "/" is dropped and "" means the document itself. Then the first
// of key, key + ".html", key + "/index.html" in the table answers; any other path is a client-side
// route and gets "/index.html". Empty only when the table has no "/index.html".
std::optional<Asset> lookup_asset(std::string_view request_path);

// "'sha256-" + Base64(SHA-256 of the file) + "'" for the event chunk, the window chunk and the main
// script, in that order.
std::span<const std::string_view> script_hashes();

// The Content-Security-Policy header that every response of the page carries, the fallback to the
// document and a failed lookup included.
std::string_view content_security_policy();

}  // namespace quillmere
