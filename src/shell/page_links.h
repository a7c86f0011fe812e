#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillmere {

// The longest reset token taken from a link; the backend's are 43 characters.
inline constexpr std::size_t kMaxResetTokenLength = 128;

// The page's route for a link handed to the launcher from outside (its command line, or a later start over the
// session bus), or empty when the page does not take that link from outside. Only a password-reset link is
// followed: quillmere://localhost/reset?token=T, with T in the backend's token alphabet (base64url, no padding)
// and at most kMaxResetTokenLength long; scheme and host in any case. Any other path, host, port, user, query
// member, fragment or scheme is refused, and so is a web address.
std::optional<std::string> page_route_for_link(std::string_view link);

}  // namespace quillmere
