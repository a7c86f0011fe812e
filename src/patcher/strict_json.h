#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quillmere::strict_json {

// The members a record lists, which member holds a list of nested records and which one holds a single nested
// record. Duplicates are refused only among listed members: everything a record does not list is ignored,
// whatever it holds.
struct RecordShape {
  std::span<const std::string_view> members;
  std::string_view list_member = {};
  const RecordShape* list_element = nullptr;
  std::string_view record_member = {};
  const RecordShape* record_member_shape = nullptr;
};

Result<nlohmann::json, std::string> parse(std::string_view text, const RecordShape& top);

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
