#include "cli/terminal_text.h"

#include <cstdint>
#include <cstdio>

namespace quillmere::cli {
namespace {

void append_escape(std::string& out, const char* format, unsigned value) {
  char escape[8];
  std::snprintf(escape, sizeof escape, format, value);
  out += escape;
}

// The length of the well-formed UTF-8 sequence of two to four bytes that starts `text`, and its code point;
// a length of 0 for anything else (a stray continuation byte, an overlong form, a surrogate, a cut sequence).
std::size_t utf8_sequence(std::string_view text, char32_t& code_point) {
  auto lead = static_cast<std::uint8_t>(text[0]);
  std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
  if (length == 0 || lead > 0xf4 || text.size() < length) return 0;
  code_point = lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    auto next = static_cast<std::uint8_t>(text[i]);
    if ((next & 0xc0) != 0x80) return 0;
    code_point = (code_point << 6) | (next & 0x3f);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point < kSmallest[length] || code_point > 0x10ffff || (code_point >= 0xd800 && code_point <= 0xdfff)) {
    return 0;
  }
  return length;
}

}  // namespace

std::string terminal_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    auto byte = static_cast<std::uint8_t>(text[0]);
    std::size_t length = 1;
    if (byte < 0x20 || byte == 0x7f) {
      append_escape(out, "\\x%02x", byte);
    } else if (byte < 0x80) {
      out += text[0];
    } else if (char32_t code_point = 0; (length = utf8_sequence(text, code_point)) == 0) {
      length = 1;
      append_escape(out, "\\x%02x", byte);
    } else if (code_point <= 0x9f) {
      append_escape(out, "\\u%04x", code_point);
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

}  // namespace quillmere::cli
