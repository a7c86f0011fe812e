#include "patcher/strict_json.h"

#include <algorithm>
#include <set>
#include <vector>

namespace quillmere::strict_json {
namespace {

using json = nlohmann::json;

struct DuplicateMember {
  std::string name;
};

struct Frame {
  bool is_object = false;
  const RecordShape* record = nullptr;        // objects that are records
  const RecordShape* list_element = nullptr;  // arrays whose elements are records
  std::string last_key;
  std::set<std::string, std::less<>> seen;
};

bool lists(const RecordShape& shape, std::string_view member) {
  return std::find(shape.members.begin(), shape.members.end(), member) != shape.members.end();
}

std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean " + value.dump();
    case json::value_t::string: return "string " + value.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer " + value.dump();
    case json::value_t::number_float: return "floating point " + value.dump();
    case json::value_t::array: return "a list";
    case json::value_t::object: return "an object";
    default: return "an unsupported value";
  }
}

ReadError wrong_type(const std::string& location, std::string_view expected, const json& found) {
  return {"invalid type at " + location + ": expected " + std::string(expected) + ", found " + describe(found)};
}

// nlohmann prefixes its messages with an exception id that means nothing to a reader.
std::string without_exception_id(std::string message) {
  if (message.starts_with("[json.exception.")) {
    if (auto close = message.find("] "); close != std::string::npos) message.erase(0, close + 2);
  }
  return message;
}

}  // namespace

Result<json, std::string> parse(std::string_view text, const RecordShape& top) {
  std::vector<Frame> frames;
  auto watch = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start: {
        Frame frame;
        frame.is_object = true;
        if (frames.empty()) {
          frame.record = &top;
        } else if (!frames.back().is_object) {
          frame.record = frames.back().list_element;
        } else if (const RecordShape* parent = frames.back().record;
                   parent && !parent->record_member.empty() && frames.back().last_key == parent->record_member) {
          frame.record = parent->record_member_shape;
        }
        frames.push_back(std::move(frame));
        break;
      }
      case json::parse_event_t::array_start: {
        Frame frame;
        if (!frames.empty()) {
          const Frame& parent = frames.back();
          if (parent.is_object && parent.record && !parent.record->list_member.empty() &&
              parent.last_key == parent.record->list_member) {
            frame.list_element = parent.record->list_element;
          }
        }
        frames.push_back(std::move(frame));
        break;
      }
      case json::parse_event_t::key: {
        Frame& frame = frames.back();
        frame.last_key = parsed.get<std::string>();
        if (frame.record && lists(*frame.record, frame.last_key) && !frame.seen.insert(frame.last_key).second) {
          throw DuplicateMember{frame.last_key};
        }
        break;
      }
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end: frames.pop_back(); break;
      case json::parse_event_t::value: break;
    }
    return true;
  };
  try {
    json value = json::parse(text.begin(), text.end(), watch);
    if (!value.is_object()) return Failure{wrong_type("the top level", "an object", value).description};
    return value;
  } catch (const DuplicateMember& duplicate) {
    return Failure{"duplicate member `" + duplicate.name + "`"};
  } catch (const json::exception& error) {
    return Failure{without_exception_id(error.what())};
  }
}

RecordReader::RecordReader(const json& value, std::string location) : value_(value), location_(std::move(location)) {}

std::string RecordReader::location_of(std::string_view member) const {
  return location_.empty() ? "`" + std::string(member) + "`" : "`" + location_ + "." + std::string(member) + "`";
}

const json* RecordReader::find(std::string_view member) const {
  auto it = value_.find(member);
  return it == value_.end() ? nullptr : &*it;
}

const json& RecordReader::require(std::string_view member) const {
  if (const json* found = find(member)) return *found;
  throw ReadError{"missing member " + location_of(member)};
}

std::string RecordReader::text(std::string_view member) const {
  const json& value = require(member);
  if (!value.is_string()) throw wrong_type(location_of(member), "a string", value);
  return value.get<std::string>();
}

std::optional<std::string> RecordReader::optional_text(std::string_view member) const {
  if (!find(member)) return std::nullopt;
  return text(member);
}

std::optional<std::string> RecordReader::nullable_text(std::string_view member) const {
  const json* value = find(member);
  if (!value || value->is_null()) return std::nullopt;
  return text(member);
}

std::uint64_t RecordReader::unsigned_64(std::string_view member) const {
  const json& value = require(member);
  // Negative, fractional and out-of-range numbers all arrive as other number types.
  if (!value.is_number_unsigned()) throw wrong_type(location_of(member), "an unsigned 64-bit integer", value);
  return value.get<std::uint64_t>();
}

const json* RecordReader::optional_record(std::string_view member) const {
  const json* value = find(member);
  if (value && !value->is_object()) throw wrong_type(location_of(member), "an object", *value);
  return value;
}

const json& RecordReader::list(std::string_view member) const {
  const json& value = require(member);
  if (!value.is_array()) throw wrong_type(location_of(member), "a list", value);
  return value;
}

}  // namespace quillmere::strict_json
