#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/platform.h"

// The page's message channel into native code, once for every platform: each web view posts the page's
// messages here to be checked and read, and carries the answers back.
namespace quillmere::platform {

// The event by which the page hears of a route to show, with `{"path": ...}`; the page's bridge keeps the last
// one for its first listener, so that a route sent while the page starts is not lost.
inline constexpr std::string_view kRouteEvent = "launcher:route";

// One message of the page: `{"id": "...", "command": "...", "args": {...}}`.
struct PageMessage {
  std::string id;
  PageCall call;
};

// The message in `text`, or empty for anything else, which is dropped without an answer.
std::optional<PageMessage> parse_page_message(std::string_view text);

// A fresh secret for one run of the launcher, from the system's cryptographic random source. Only the
// script that the shell places in the page's top document holds it, and every message of the page starts
// with it: a frame inside the page can post to the same channel, but cannot name the secret.
Result<std::string, std::string> generate_bridge_key();

// The call that follows the key in `message`, or empty when the message does not start with exactly that
// key. The comparison takes the same time wherever the first difference lies.
std::optional<std::string_view> authenticate_bridge_message(std::string_view message, std::string_view key);

}  // namespace quillmere::platform
