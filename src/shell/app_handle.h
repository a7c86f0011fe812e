#pragma once

#include "patcher/host.h"

namespace quillmere {

// The running application as the page's commands see it: the patcher's needs plus the main window.
class AppHandle : public PatcherHost {
 public:
  // Shows, unminimises and focuses the window "main"; does nothing when there is none.
  virtual void show_main_window() = 0;
};

}  // namespace quillmere
