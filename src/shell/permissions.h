#pragma once

#include <span>
#include <string_view>

namespace quillmere {

// The shell's own commands ("<facility>:<operation>") that the page may call. The program's four
// commands are not among them: the dispatcher always admits those.
std::span<const std::string_view> permitted_commands();

// Admits `command` only for the window "main", and only when it is one of permitted_commands().
bool is_permitted(std::string_view window_label, std::string_view command);

// The opener opens only mailto:, tel:, http: and https: URLs (scheme in any case); a URL without a
// scheme is refused.
bool is_openable_url(std::string_view url);

}  // namespace quillmere
