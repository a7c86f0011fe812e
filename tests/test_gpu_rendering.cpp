/*
 * Exercises gpu_rendering_available against a fake device tree in a temporary directory, passing
 * its device and sysfs directories in place of the real ones. FakeDrm builds both trees, and each
 * test adds nodes and checks the answer. A render node whose driver is a hardware one counts as a
 * GPU. A missing directory, a card-only setup, a software or unnamed driver, or a node the user
 * cannot open does not.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/gtk/gpu_rendering.h"
#include "support/temp_dir.h"

namespace quillmere::platform::gtk {
namespace {

using testing::TempDir;

// A /dev/dri and a /sys/class/drm of the test's own.
class FakeDrm {
 public:
  std::filesystem::path devices() const { return root_.path() / "dev" / "dri"; }
  std::filesystem::path sysfs() const { return root_.path() / "sys" / "class" / "drm"; }

  FakeDrm() {
    std::filesystem::create_directories(devices());
    std::filesystem::create_directories(sysfs());
  }

  // A device node (a plain file serves) and, unless `driver` is empty, the driver sysfs names for it.
  void add_node(const std::string& name, const std::string& driver) {
    testing::write_file(devices() / name, "");
    if (driver.empty()) return;
    auto device = sysfs() / name / "device";
    std::filesystem::create_directories(device);
    // Only the link's text names the driver. Its target under bus/pci is never created, so the
    // link dangles.
    std::filesystem::create_directory_symlink("../../../bus/pci/drivers/" + driver, device / "driver");
  }

 private:
  TempDir root_;
};

TEST(GpuRendering, ARenderNodeOfAHardwareDriverIsAGpu) {
  FakeDrm drm;
  drm.add_node("card0", "i915");
  drm.add_node("renderD128", "i915");
  EXPECT_TRUE(gpu_rendering_available(drm.devices(), drm.sysfs()));
}

TEST(GpuRendering, NoDeviceDirectoryOrNoRenderNodeIsNoGpu) {
  FakeDrm drm;
  EXPECT_FALSE(gpu_rendering_available(drm.devices() / "missing", drm.sysfs()));
  EXPECT_FALSE(gpu_rendering_available(drm.devices(), drm.sysfs()));
  // A display-only card without a render node cannot render for WebKit.
  drm.add_node("card0", "i915");
  EXPECT_FALSE(gpu_rendering_available(drm.devices(), drm.sysfs()));
}

TEST(GpuRendering, ASoftwareDriverOrAnUnknownDriverIsNoGpu) {
  FakeDrm drm;
  drm.add_node("renderD128", "vgem");
  drm.add_node("renderD129", "");
  EXPECT_FALSE(gpu_rendering_available(drm.devices(), drm.sysfs()));
  // One hardware render node is enough, even beside the two rejected ones.
  drm.add_node("renderD130", "amdgpu");
  EXPECT_TRUE(gpu_rendering_available(drm.devices(), drm.sysfs()));
}

TEST(GpuRendering, ARenderNodeThisUserCannotOpenIsNoGpu) {
  // Root bypasses file modes, so the mode-0 node would still open.
  if (::geteuid() == 0) GTEST_SKIP() << "root opens every node";
  FakeDrm drm;
  drm.add_node("renderD128", "i915");
  ::chmod((drm.devices() / "renderD128").c_str(), 0);
  EXPECT_FALSE(gpu_rendering_available(drm.devices(), drm.sysfs()));
}

}  // namespace
}  // namespace quillmere::platform::gtk
