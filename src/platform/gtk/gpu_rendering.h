#pragma once

#include <filesystem>

namespace quillmere::platform::gtk {

// Whether the machine has a GPU that WebKit could composite with: a DRM render node under `device_dir`
// that this user can open, whose kernel driver (named under `sysfs_dir`) is not a software one.
// Without one, Mesa composites on the CPU (llvmpipe), and accelerated compositing costs more than it saves.
bool gpu_rendering_available(const std::filesystem::path& device_dir = "/dev/dri",
                             const std::filesystem::path& sysfs_dir = "/sys/class/drm");

}  // namespace quillmere::platform::gtk
