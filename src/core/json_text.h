#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quillmere {

// Compact JSON text, members in the order they were added. Invalid UTF-8 never stops a message from
// reaching the page: it is shown as U+FFFD instead.
std::string to_compact_json(const nlohmann::ordered_json& value);

// `text` as one JSON string.
std::string to_json_string(std::string_view text);

}  // namespace quillmere
