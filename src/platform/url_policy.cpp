/*
 * Decides by two fixed rules whether a document URI belongs to the page's own origin and whether a
 * URL's scheme is one the desktop may be asked to open.
 */
#include "platform/url_policy.h"

#include <algorithm>

namespace quillmere::platform {
namespace {

constexpr std::string_view kOpenableSchemes[] = {"mailto", "tel", "http", "https"};

char to_lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return to_lower_ascii(x) == to_lower_ascii(y); });
}

}  // namespace

bool is_page_origin(std::string_view document_uri) {
  if (!document_uri.starts_with(kPageOrigin)) return false;
  std::string_view rest = document_uri.substr(kPageOrigin.size());
  // "quillmere://localhost.evil" or "quillmere://localhost:81" must not pass as the page.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool is_openable_url(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view scheme = url.substr(0, colon);
  return std::ranges::any_of(kOpenableSchemes,
                             [&](std::string_view openable) { return equals_ignoring_case(scheme, openable); });
}

}  // namespace quillmere::platform
