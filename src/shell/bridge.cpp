/*
 * Checks, reads and routes the page's bridge calls. authenticate_bridge_message yields the text
 * after the per-run key, and parse_bridge_call reads that text into a BridgeCall.
 * route_bridge_call then tries the dispatcher, then the window's permission, then the built-in
 * app, window and opener operations, and last the platform's query.
 */
#include "shell/bridge.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "shell/permissions.h"
#include "patcher/build_config.h"
#include "patcher/records.h"

namespace quillmere {
namespace {

// Rejections go out through to_json_string, so the page receives the message text as a JSON
// string.
void reject_with(Responder& responder, const std::string& text) { responder.reject(to_json_string(text)); }

}  // namespace

std::optional<BridgeCall> parse_bridge_call(std::string_view message) {
  auto value = nlohmann::json::parse(message, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  auto id = value.find("id");
  auto command = value.find("command");
  if (id == value.end() || !id->is_string() || command == value.end() || !command->is_string()) return std::nullopt;
  BridgeCall call{id->get<std::string>(), command->get<std::string>()};
  if (auto arguments = value.find("args"); arguments != value.end() && arguments->is_object()) {
    call.arguments = std::move(*arguments);
  }
  return call;
}

Result<std::string, std::string> generate_bridge_key() {
  std::array<unsigned char, 32> secret{};
  std::size_t filled = 0;
  while (filled < secret.size()) {
    ssize_t got = ::getrandom(secret.data() + filled, secret.size() - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Failure{std::string("no random source for the page's bridge: ") + std::strerror(errno)};
    filled += static_cast<std::size_t>(got);
  }
  constexpr char kDigits[] = "0123456789abcdef";
  std::string key;
  key.reserve(secret.size() * 2);
  // Each byte becomes two hex digits, high nibble first: 0xa7 gives "a7".
  for (unsigned char byte : secret) {
    key.push_back(kDigits[byte >> 4]);
    key.push_back(kDigits[byte & 0xf]);
  }
  return key;
}

std::optional<std::string_view> authenticate_bridge_message(std::string_view message, std::string_view key) {
  // An empty key would match every message, so it is refused. Example: with key "ab", "ab{...}"
  // yields "{...}" and "ax{...}" yields nothing.
  if (key.empty() || message.size() < key.size()) return std::nullopt;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < key.size(); ++i) {
    difference |= static_cast<unsigned char>(message[i] ^ key[i]);
  }
  if (difference != 0) return std::nullopt;
  return message.substr(key.size());
}

bool is_page_origin(std::string_view document_uri) {
  if (!document_uri.starts_with(kPageOrigin)) return false;
  std::string_view rest = document_uri.substr(kPageOrigin.size());
  // "quillmere://localhost.evil" or "quillmere://localhost:81" must not pass as the page.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

void route_bridge_call(BridgeCall call, std::string_view window_label, std::shared_ptr<AppHandle> app,
                       ShellFacilities& facilities, std::shared_ptr<Responder> responder) {
  const std::string& command = call.command;
  // `app` can be moved into the dispatcher because no later branch uses it. `responder` is copied,
  // so the branches below can still answer when the dispatcher returns false.
  if (dispatch_command({command, call.arguments, std::move(app), responder})) return;

  if (!is_permitted(window_label, command)) {
    // Shell operations are named "<facility>:<operation>"; any other name is simply unknown.
    if (command.find(':') != std::string::npos) {
      // Example: an unpermitted "window:close" from window "x" gets "window:close not allowed on
      // window x", and "foo" gets "command foo not found".
      reject_with(*responder, command + " not allowed on window " + std::string(window_label));
    } else {
      reject_with(*responder, "command " + command + " not found");
    }
    return;
  }

  if (command == "app:name" || command == "app:version" || command == "app:identifier") {
    std::string_view answer = command == "app:name" ? "Quillmere" : command == "app:version" ? "0.1.0" : kApplicationIdentifier;
    responder->resolve(to_json_string(answer));
  } else if (command == "window:start_dragging") {
    facilities.start_dragging();
    responder->resolve("null");
  } else if (command == "window:toggle_maximize" || command == "window:internal_toggle_maximize") {
    facilities.toggle_maximize();
    responder->resolve("null");
  } else if (command == "opener:open_url") {
    auto url = call.arguments.find("url");
    // A missing, non-string or refused url all get the same rejection text.
    if (url == call.arguments.end() || !url->is_string() || !is_openable_url(url->get<std::string>())) {
      reject_with(*responder, "opener:open_url not allowed for this URL");
    } else {
      facilities.open_url(url->get<std::string>());
      responder->resolve("null");
    }
  } else if (auto answer = facilities.query(command)) {
    // The indent of -1 gives compact text, and `replace` substitutes U+FFFD for invalid UTF-8
    // instead of letting dump throw.
    responder->resolve(answer->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  } else {
    // Reached by a permitted command that no branch above names and that the platform's query
    // leaves empty.
    reject_with(*responder, command + " is not available on this platform");
  }
}

}  // namespace quillmere
