#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/dispatcher.h"
#include "patcher/result.h"

// The page's calls, once for every platform: each transport (a web view's message channel) parses the
// page's message, routes it here, and carries the answer back.
namespace quillmere {

struct BridgeCall {
  std::string id;
  std::string command;
  nlohmann::json arguments = nlohmann::json::object();
};

// `{"id": "...", "command": "...", "args": {...}}`; anything else is dropped without an answer.
std::optional<BridgeCall> parse_bridge_call(std::string_view message);

// A fresh secret for one run of the launcher, from the system's cryptographic random source. Only the
// script that the shell places in the page's top document holds it, and every message of the page starts
// with it: a frame inside the page can post to the same channel, but cannot name the secret.
Result<std::string, std::string> generate_bridge_key();

// The call that follows the key in `message`, or empty when the message does not start with exactly that
// key. The comparison takes the same time wherever the first difference lies.
std::optional<std::string_view> authenticate_bridge_message(std::string_view message, std::string_view key);

// The origin the page is served from. Only a document of this origin may use the bridge, so a page that
// was navigated elsewhere can reach nothing native.
inline constexpr std::string_view kPageOrigin = "quillmere://localhost";
bool is_page_origin(std::string_view document_uri);

// The shell's own facilities that the page may use, done by the platform layer.
class ShellFacilities {
 public:
  virtual ~ShellFacilities() = default;
  virtual void start_dragging() = 0;
  virtual void toggle_maximize() = 0;
  // Returns at once; whether the desktop's handler opened the URL is not reported.
  virtual void open_url(const std::string& url) = 0;
  // Answers a read-only query of a granted operation; empty when this platform does not offer it.
  virtual std::optional<nlohmann::json> query(std::string_view command) = 0;
};

// Runs the four commands through the dispatcher and the granted shell operations through `facilities`;
// everything else is rejected with the bridge's error text.
void route_bridge_call(BridgeCall call, std::string_view window_label, std::shared_ptr<AppHandle> app,
                       ShellFacilities& facilities, std::shared_ptr<Responder> responder);

}  // namespace quillmere
