/*
 * Guards the page's message channel with a per-run secret and reads what passes it.
 * generate_bridge_key makes the secret once, as 64 lowercase hex digits.
 * authenticate_bridge_message strips it from the front of each message. parse_page_message reads
 * the JSON that remains, and a message failing either step gives an empty optional and gets no
 * answer.
 */
#include "platform/page_channel.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include <nlohmann/json.hpp>

namespace quillmere::platform {

std::optional<PageMessage> parse_page_message(std::string_view text) {
  // With exceptions off, malformed text parses to a discarded value, which is not an object, so it
  // is dropped like any non-object JSON.
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  auto id = value.find("id");
  auto command = value.find("command");
  if (id == value.end() || !id->is_string() || command == value.end() || !command->is_string()) return std::nullopt;
  // A missing or non-object "args" keeps PageCall's default empty object.
  PageMessage message{id->get<std::string>(), {command->get<std::string>()}};
  if (auto arguments = value.find("args"); arguments != value.end() && arguments->is_object()) {
    message.call.arguments = std::move(*arguments);
  }
  return message;
}

Result<std::string, std::string> generate_bridge_key() {
  std::array<unsigned char, 32> secret{};
  std::size_t filled = 0;
  while (filled < secret.size()) {
    // getrandom may return fewer bytes than asked, so the loop reads into the rest until all 32
    // are set, retrying on EINTR and failing on any other error.
    ssize_t got = ::getrandom(secret.data() + filled, secret.size() - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Failure{std::string("no random source for the page's bridge: ") + std::strerror(errno)};
    filled += static_cast<std::size_t>(got);
  }
  constexpr char kDigits[] = "0123456789abcdef";
  std::string key;
  key.reserve(secret.size() * 2);
  for (unsigned char byte : secret) {
    key.push_back(kDigits[byte >> 4]);
    key.push_back(kDigits[byte & 0xf]);
  }
  return key;
}

std::optional<std::string_view> authenticate_bridge_message(std::string_view message, std::string_view key) {
  if (key.empty() || message.size() < key.size()) return std::nullopt;
  unsigned char difference = 0;
  // OR-ing the XOR of every byte pair walks the whole key before deciding, so the running time
  // does not depend on where a mismatch lies.
  for (std::size_t i = 0; i < key.size(); ++i) {
    difference |= static_cast<unsigned char>(message[i] ^ key[i]);
  }
  if (difference != 0) return std::nullopt;
  return message.substr(key.size());
}

}  // namespace quillmere::platform
