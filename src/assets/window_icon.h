#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quillmere {

inline constexpr int kDefaultWindowIconSize = 32;
inline constexpr std::size_t kDefaultWindowIconBytes = kDefaultWindowIconSize * kDefaultWindowIconSize * 4;

// The 32-pixel bundle icon as 8-bit RGBA, row by row, not premultiplied; also the tray icon's image.
std::span<const std::uint8_t> default_window_icon_rgba();

}  // namespace quillmere
