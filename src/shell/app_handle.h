#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "patcher/host.h"

namespace quillmere {

// The running application as the page's commands see it: the patcher's needs plus the main window.
class AppHandle : public PatcherHost {
 public:
  // Shows, unminimises and focuses the window "main"; does nothing when there is none.
  virtual void show_main_window() = 0;

  // The player's download limit, kept in memory for the installs the page starts afterwards; empty turns it off.
  void set_download_limit(std::optional<std::uint64_t> bytes_per_second) {
    download_limit_ = bytes_per_second.value_or(0);
  }
  std::optional<std::uint64_t> download_limit() const override {
    std::uint64_t limit = download_limit_;
    if (limit == 0) return std::nullopt;
    return limit;
  }

 private:
  std::atomic<std::uint64_t> download_limit_ = 0;
};

}  // namespace quillmere
