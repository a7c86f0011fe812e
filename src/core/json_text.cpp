/*
 * Serialises with dump at indent -1, the single-line form, using the replace error handler so
 * invalid UTF-8 never throws.
 */
#include "core/json_text.h"

namespace quillmere {

std::string to_compact_json(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string to_json_string(std::string_view text) { return to_compact_json(nlohmann::ordered_json(text)); }

}  // namespace quillmere
