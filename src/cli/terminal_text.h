#pragma once

#include <string>
#include <string_view>

namespace quillmere::cli {

// `text` as a terminal shows it, never obeys it: control characters (C0, DEL and the C1 code points
// U+0080..U+009F) become `\xNN` or `\u00NN`, and each byte that is not part of valid UTF-8 becomes `\xNN`,
// so that a value from a server or a file name cannot write the clipboard, clear the screen or move the cursor.
std::string terminal_text(std::string_view text);

}  // namespace quillmere::cli
