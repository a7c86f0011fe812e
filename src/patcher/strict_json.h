#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quillmere::strict_json {

// The members a record lists, which member holds a list of nested records and which one holds a single nested
// record. Duplicates are refused only among listed members: everything a record does not list is ignored,
// whatever it holds. Values nest at most 16 deep.
struct RecordShape {
  std::span<const std::string_view> members;
  std::string_view list_member = {};
  const RecordShape* list_element = nullptr;
  std::string_view record_member = {};
  const RecordShape* record_member_shape = nullptr;
};

// Each element of a list of records is handed to `take_element`, when given, as soon as it is read, with its place
// in the list, and then dropped from the result: a long list never stands in memory twice. A ReadError it throws
// ends the parse with its description.
using ElementTaker = std::function<void(const nlohmann::json& element, std::size_t index)>;
Result<nlohmann::json, std::string> parse(std::string_view text, const RecordShape& top,
                                          const ElementTaker& take_element = {});

// Typed access to one member of a parsed record; every mismatch throws ReadError naming the member.
struct ReadError {
  std::string description;
};

class RecordReader {
 public:
  RecordReader(const nlohmann::json& value, std::string location);

  std::string text(std::string_view member) const;
  std::optional<std::string> optional_text(std::string_view member) const;  // absent only; null is refused
  std::optional<std::string> nullable_text(std::string_view member) const;  // absent or null
  std::uint64_t unsigned_64(std::string_view member) const;
  std::optional<std::uint64_t> optional_unsigned_64(std::string_view member) const;  // absent only; null is refused
  const nlohmann::json& list(std::string_view member) const;
  const nlohmann::json* optional_record(std::string_view member) const;  // absent only; null is refused
  std::string location_of(std::string_view member) const;

 private:
  const nlohmann::json* find(std::string_view member) const;
  const nlohmann::json& require(std::string_view member) const;

  const nlohmann::json& value_;
  std::string location_;
};

}  // namespace quillmere::strict_json
