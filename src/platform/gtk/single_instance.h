#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "patcher/result.h"

namespace quillmere::platform::gtk {

// This process's hold on the application's name on the D-Bus session bus. While it lives, every later
// start finds the name taken and asks this process to come forward instead of running beside it.
class InstanceClaim {
 public:
  virtual ~InstanceClaim() = default;
  // `handler` runs on the main context of the thread that claimed the name, once for each later start.
  virtual void on_activate(std::function<void()> handler) = 0;
};

// Another process holds the name and has been asked to come forward; this start has nothing more to do.
struct ActivatedRunningInstance {};

using InstanceOutcome = std::variant<std::unique_ptr<InstanceClaim>, ActivatedRunningInstance>;

// Claims `application_id` as a name on the session bus, serving the desktop's org.freedesktop.Application
// Activate there, or asks the process that holds it to activate. Of several starts at once exactly one
// gets the claim. Fails with the reason when there is no session bus or the holder does not answer.
Result<InstanceOutcome, std::string> claim_single_instance(std::string_view application_id);

}  // namespace quillmere::platform::gtk
