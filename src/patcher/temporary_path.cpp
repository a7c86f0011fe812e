/*
 * Builds the path a download is written to before it reaches its destination, in the destination's
 * own folder. A name whose text after its last dot is valid UTF-8 simply gains ".part". A name
 * whose extension is not valid UTF-8 loses that extension and gains ".tmp.part", as does a name
 * with no dot or only a leading one.
 */
#include "patcher/temporary_path.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quillmere {
namespace {

// Reads each sequence's length from its lead byte and refuses a stray continuation byte, a
// cut-short sequence, an overlong form, a surrogate or anything past U+10FFFF; "é" as C3 A9
// decodes to 0xE9, which is at least 0x80 and so not overlong.
bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = byte < 0x80           ? 1
                         : (byte >> 5) == 0x6  ? 2
                         : (byte >> 4) == 0xe  ? 3
                         : (byte >> 3) == 0x1e ? 4
                                               : 0;
    if (length == 0 || i + length > text.size()) return false;
    std::uint32_t code = length == 1 ? byte : byte & (0x7f >> length);
    for (std::size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = (code << 6) | (next & 0x3f);
    }
    bool overlong = (length == 2 && code < 0x80) || (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
    i += length;
  }
  return true;
}

}  // namespace

std::filesystem::path temporary_path(const std::filesystem::path& destination) {
  const std::string name = destination.filename().string();
  auto dot = name.rfind('.');
  // A dot at the start marks a hidden name, not an extension, so ".config" becomes
  // ".config.tmp.part".
  bool has_extension = dot != std::string::npos && dot != 0;
  std::string temporary_name;
  if (has_extension && is_valid_utf8(std::string_view(name).substr(dot + 1))) {
    temporary_name = name + ".part";
  } else if (has_extension) {
    temporary_name = name.substr(0, dot) + ".tmp.part";
  } else {
    temporary_name = name + ".tmp.part";
  }
  return destination.parent_path() / temporary_name;
}

}  // namespace quillmere
