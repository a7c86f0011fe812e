/*
 * Turns a --limit-rate argument into bytes per second, scaling by a 1024-based suffix and refusing
 * values outside the download limits.
 */
#include "cli/limit_rate.h"

#include <charconv>

#include "patcher/rate_limiter.h"

namespace quillmere::cli {

std::optional<std::uint64_t> parse_limit_rate(std::string_view text) {
  std::uint64_t number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc{} || end == text.data()) return std::nullopt;
  // Whatever follows the digits must be one suffix letter or nothing, so "1.5M" or "10 K" fail.
  std::string_view suffix(end, static_cast<std::size_t>(text.data() + text.size() - end));
  unsigned shift = 0;
  if (suffix == "K" || suffix == "k") shift = 10;
  else if (suffix == "M" || suffix == "m") shift = 20;
  else if (suffix == "G" || suffix == "g") shift = 30;
  else if (!suffix.empty()) return std::nullopt;
  // Anything that would overflow is beyond the largest limit anyway.
  if (number > (kMaxDownloadLimit >> shift)) return std::nullopt;
  // For example, "64K" gives 64 << 10 = 65536.
  std::uint64_t bytes_per_second = number << shift;
  if (bytes_per_second < kMinDownloadLimit) return std::nullopt;
  return bytes_per_second;
}

}  // namespace quillmere::cli
