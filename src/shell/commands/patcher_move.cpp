/*
 * Moves the installation to a folder the player picks. The page supplies only the chooser's title,
 * which is checked for length. The chooser opens at the parent of the current folder, and the move
 * starts on a task thread only once a folder is chosen. Cancelling the chooser resolves with
 * {"moved":false}, while a bad title or an unreadable current folder rejects as a folder refusal.
 */
#include <cstddef>
#include <optional>
#include <string>

#include "core/json_text.h"
#include "patcher/game_folder.h"
#include "patcher/install_folder.h"
#include "shell/commands/commands.h"
#include "shell/commands/patcher_task.h"

namespace quillmere::commands {
namespace {

// Long enough for the chooser's title in every language the page speaks.
constexpr std::size_t kMaxTitleCharacters = 200;

std::size_t utf8_characters(const std::string& text) {
  std::size_t characters = 0;
  // Every byte that is not a continuation byte (10xxxxxx) counts, so "é" (two bytes) counts once;
  // malformed text is counted, not refused.
  for (char byte : text) characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return characters;
}

// {"title": "<the chooser's title>"}, nothing else asked of it.
std::optional<std::string> read_title(const nlohmann::json& arguments) {
  if (!arguments.is_object()) return std::nullopt;
  auto title = arguments.find("title");
  if (title == arguments.end() || !title->is_string()) return std::nullopt;
  std::string text = title->get<std::string>();
  // The cap counts characters, not bytes, so 200 two-byte characters (400 bytes) still pass.
  if (utf8_characters(text) > kMaxTitleCharacters) return std::nullopt;
  return text;
}

void reject_with_refusal(platform::Responder& responder, std::string reason, std::string message) {
  responder.reject(
      error_to_json(PatcherError(error::FolderRefusal{std::move(reason), std::move(message), {}, {}, {}})));
}

}  // namespace

// The destination only ever comes from the chooser, which the player answers: the page names none.
void patcher_move(CommandCall& call) {
  if (!call.app) {
    call.responder->reject(to_json_string(kNoApplicationError));
    return;
  }
  auto title = read_title(call.arguments);
  if (!title) {
    reject_with_refusal(*call.responder, "invalid", "The chooser's title must be text of at most 200 characters.");
    return;
  }
  auto current = read_install_folder(*call.app);
  if (!current) {
    reject_with_refusal(*call.responder, "io", current.error().message());
    return;
  }
  call.caller.choose_folder(
      *title, current->path.parent_path(),
      [app = std::move(call.app), responder = call.responder](std::optional<std::filesystem::path> chosen) {
        if (!chosen) {
          responder->resolve(R"({"moved":false})");
          return;
        }
        run_patcher_task(
            app, responder,
            [destination = *chosen](AppHandle& host) { return quillmere::patcher_move(host, destination); },
            [](const MoveOutcome& outcome) { return to_json(outcome); });
      });
}

}  // namespace quillmere::commands
