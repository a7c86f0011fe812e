#pragma once

#include <string_view>

// Which addresses are the page's own, and which the page may hand to the desktop.
namespace quillmere::platform {

// The origin the page is served from. Only a document of this origin may use the bridge, so a page that
// was navigated elsewhere can reach nothing native.
inline constexpr std::string_view kPageOrigin = "quillmere://localhost";
bool is_page_origin(std::string_view document_uri);

// The opener opens only mailto:, tel:, http: and https: URLs (scheme in any case); a URL without a
// scheme is refused.
bool is_openable_url(std::string_view url);

}  // namespace quillmere::platform
