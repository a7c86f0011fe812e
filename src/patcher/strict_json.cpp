#include "patcher/strict_json.h"

#include <algorithm>
#include <set>
#include <vector>

namespace quillmere::strict_json {
namespace {

using json = nlohmann::json;

// Far deeper than any record nests, and shallow enough that a text of nothing but "[" is refused after a few
// bytes instead of costing a value and a parser frame for each of them.
constexpr std::size_t kMaxDepth = 16;

// Thrown from inside the parse, so that a text that cannot be a record is refused before the rest is read.
struct Refusal {
  std::string description;
};

struct Frame {
  bool is_object = false;
  const RecordShape* record = nullptr;        // objects that are records
  const RecordShape* list_element = nullptr;  // arrays whose elements are records
  std::string last_key;                       // objects: the member being read; lists of records: their name
  std::size_t elements = 0;                   // lists of records: the elements read so far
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

Result<json, std::string> parse(std::string_view text, const RecordShape& top, const ElementTaker& take_element) {
  std::vector<Frame> frames;
  // Only records, the members they list and the elements of lists of records are kept: everything else is either
  // ignored or only looked at for its type, so its content is dropped as it is read and costs no memory.
  auto kept_in = [&frames]() {
    return frames.empty() || frames.back().is_object || frames.back().list_element != nullptr;
  };
  // An element of a list of records that is no object is refused at once, before a long list of them is built.
  auto check_element = [&frames](const json& value) {
    if (frames.empty() || !frames.back().list_element) return;
    Frame& list = frames.back();
    if (!value.is_object()) {
      throw Refusal{
          wrong_type("`" + list.last_key + "[" + std::to_string(list.elements) + "]`", "an object", value).description};
    }
    ++list.elements;
  };
  auto watch = [&](int depth, json::parse_event_t event, json& parsed) {
    // The parser does not report the end of a value it was told to drop, so the frames follow its depth.
    while (frames.size() > static_cast<std::size_t>(depth)) frames.pop_back();
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start: {
        if (frames.size() >= kMaxDepth) {
          throw Refusal{"nesting deeper than " + std::to_string(kMaxDepth) + " levels"};
        }
        const bool kept = kept_in();
        Frame frame;
        frame.is_object = event == json::parse_event_t::object_start;
        if (frames.empty()) {
          if (frame.is_object) frame.record = &top;
        } else if (Frame& parent = frames.back(); !parent.is_object) {
          if (frame.is_object) frame.record = parent.list_element;
          else check_element(json::array());
        } else if (const RecordShape* shape = parent.record; shape && frame.is_object) {
          if (!shape->record_member.empty() && parent.last_key == shape->record_member) {
            frame.record = shape->record_member_shape;
          }
        } else if (shape && !shape->list_member.empty() && parent.last_key == shape->list_member) {
          frame.list_element = shape->list_element;
          frame.last_key = parent.last_key;
        }
        frames.push_back(std::move(frame));
        return kept;
      }
      case json::parse_event_t::key: {
        Frame& frame = frames.back();
        frame.last_key = parsed.get<std::string>();
        if (!frame.record || !lists(*frame.record, frame.last_key)) return false;
        if (!frame.seen.insert(frame.last_key).second) throw Refusal{"duplicate member `" + frame.last_key + "`"};
        return true;
      }
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (event == json::parse_event_t::object_end) check_element(parsed);
        if (take_element && !frames.empty() && frames.back().list_element) {
          take_element(parsed, frames.back().elements - 1);
          return false;
        }
        return kept_in();
      case json::parse_event_t::value: check_element(parsed); return kept_in();
    }
    return true;
  };
  try {
    json value = json::parse(text.begin(), text.end(), watch);
    if (!value.is_object()) return Failure{wrong_type("the top level", "an object", value).description};
    return value;
  } catch (const Refusal& refusal) {
    return Failure{refusal.description};
  } catch (const ReadError& error) {
    return Failure{error.description};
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

std::optional<std::uint64_t> RecordReader::optional_unsigned_64(std::string_view member) const {
  if (!find(member)) return std::nullopt;
  return unsigned_64(member);
}

const json& RecordReader::list(std::string_view member) const {
  const json& value = require(member);
  if (!value.is_array()) throw wrong_type(location_of(member), "a list", value);
  return value;
}

}  // namespace quillmere::strict_json
