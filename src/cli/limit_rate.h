#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillmere::cli {

// A rate as curl's --limit-rate writes it: a whole number of bytes per second, optionally followed by K, M or G
// (either case, 1024-based). Empty when the text is anything else or the rate lies outside the download limits
// a player may set.
std::optional<std::uint64_t> parse_limit_rate(std::string_view text);

}  // namespace quillmere::cli
