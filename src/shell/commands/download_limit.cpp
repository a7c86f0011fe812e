#include <cstdint>
#include <optional>

#include "core/json_text.h"
#include "patcher/rate_limiter.h"
#include "shell/commands/commands.h"
#include "shell/commands/patcher_task.h"

namespace quillmere::commands {
namespace {

// {"bytes_per_second": N} with N a whole number of bytes within the limits a player may set, or null for none.
std::optional<std::optional<std::uint64_t>> read_download_limit(const nlohmann::json& arguments) {
  if (!arguments.is_object()) return std::nullopt;
  auto limit = arguments.find("bytes_per_second");
  if (limit == arguments.end()) return std::nullopt;
  if (limit->is_null()) return std::optional<std::uint64_t>{};
  // A number written with a fraction (even ".0") or below zero is no byte count.
  if (!limit->is_number_integer()) return std::nullopt;
  if (!limit->is_number_unsigned() && limit->get<std::int64_t>() < 0) return std::nullopt;
  std::uint64_t bytes_per_second = limit->get<std::uint64_t>();
  if (bytes_per_second < kMinDownloadLimit || bytes_per_second > kMaxDownloadLimit) return std::nullopt;
  return std::optional<std::uint64_t>{bytes_per_second};
}

}  // namespace

void patcher_set_download_limit(CommandCall& call) {
  if (!call.app) {
    call.responder->reject(to_json_string(kNoApplicationError));
    return;
  }
  auto limit = read_download_limit(call.arguments);
  if (!limit) {
    call.responder->reject(to_json_string("invalid download limit"));
    return;
  }
  call.app->set_download_limit(*limit);
  call.responder->resolve("null");
}

}  // namespace quillmere::commands
