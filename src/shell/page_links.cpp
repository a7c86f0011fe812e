/*
 * Maps an outside link to a page route. It checks the scheme, the host and the route prefix in
 * turn, then the token's length and alphabet, and rebuilds the route from the constant prefix and
 * the token alone.
 */
#include "shell/page_links.h"

#include <algorithm>

namespace quillmere {
namespace {

constexpr std::string_view kScheme = "quillmere";
constexpr std::string_view kHost = "localhost";
constexpr std::string_view kResetRoute = "/reset?token=";

bool equals_ignoring_case(std::string_view text, std::string_view lower_case) {
  // The second argument must already be lower case, and only ASCII A to Z is folded.
  return std::ranges::equal(text, lower_case,
                            [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

// The characters of base64url, in which the backend writes the tokens it mails.
bool is_token_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::optional<std::string> page_route_for_link(std::string_view link) {
  auto scheme_end = link.find("://");
  if (scheme_end == std::string_view::npos || !equals_ignoring_case(link.substr(0, scheme_end), kScheme)) {
    return std::nullopt;
  }
  std::string_view rest = link.substr(scheme_end + 3);
  // The host ends at the first '/', '?' or '#', so "localhost:8080" keeps its port and fails the
  // comparison.
  std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  if (!equals_ignoring_case(host, kHost)) return std::nullopt;
  rest.remove_prefix(host.size());
  if (!rest.starts_with(kResetRoute)) return std::nullopt;
  std::string_view token = rest.substr(kResetRoute.size());
  // The token runs to the end of the link, so a trailing "&x=1" or "#f" brings in a refused
  // character.
  if (token.empty() || token.size() > kMaxResetTokenLength || !std::ranges::all_of(token, is_token_character)) {
    return std::nullopt;
  }
  return std::string(kResetRoute) + std::string(token);
}

}  // namespace quillmere
