/*
 * Scans `device_dir` for entries named renderD* and answers true at the first one that this
 * process can open read-write and whose driver, read from the sysfs link, is not in the software
 * list; false when none qualifies or the directory cannot be read.
 */
#include "platform/gtk/gpu_rendering.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <string_view>
#include <system_error>

namespace quillmere::platform::gtk {
namespace {

// Kernel drivers that give a render node without a GPU behind it.
constexpr std::array<std::string_view, 2> kSoftwareDrivers{"vgem", "vkms"};

bool driven_by_hardware(const std::filesystem::path& sysfs_dir, const std::string& node) {
  std::error_code error;
  // A node whose device has no driver link, or whose link cannot be read, counts as having no GPU
  // behind it.
  auto driver = std::filesystem::read_symlink(sysfs_dir / node / "device" / "driver", error);
  if (error) return false;
  std::string name = driver.filename().string();
  for (std::string_view software : kSoftwareDrivers) {
    if (name == software) return false;
  }
  return true;
}

}  // namespace

bool gpu_rendering_available(const std::filesystem::path& device_dir, const std::filesystem::path& sysfs_dir) {
  std::error_code error;
  // An iteration error ends the loop, so an unreadable or missing directory reports false instead
  // of throwing.
  for (std::filesystem::directory_iterator it(device_dir, error), end; !error && it != end; it.increment(error)) {
    std::string node = it->path().filename().string();
    if (!node.starts_with("renderD")) continue;
    // The open only tests this user's permission on the node; the descriptor is closed at once.
    int fd = ::open(it->path().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    ::close(fd);
    if (driven_by_hardware(sysfs_dir, node)) return true;
  }
  return false;
}

}  // namespace quillmere::platform::gtk
