#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "patcher/host.h"

namespace quillmere {

// The running application as the commands see it: the patcher's needs plus the main window.
class AppHandle : public PatcherHost {
 public:
  // Shows, unminimises and focuses the window "main"; does nothing when there is none.
  virtual void show_main_window() = 0;
};

// Answers one page call exactly once, with compact JSON text.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(std::string json) = 0;
  virtual void reject(std::string json) = 0;
};

struct CommandCall {
  std::string name;
  nlohmann::json arguments;  // never read: no command takes anything from the page
  std::shared_ptr<AppHandle> app;  // null when the bridge cannot supply it
  std::shared_ptr<Responder> responder;
};

// The bridge's answer when a call arrives without the application behind it.
inline constexpr const char* kNoApplicationError = "the application is not available";

// Takes the call and answers it (now or later) when its name is one of the four commands, compared
// byte for byte; returns false without answering for any other name.
bool dispatch_command(CommandCall call);

}  // namespace quillmere
