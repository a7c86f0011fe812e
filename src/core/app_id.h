#pragma once

#include <string_view>

namespace quillmere {

// The application's reverse-DNS name: its name on the session bus and its data directory's name.
inline constexpr std::string_view kApplicationIdentifier = "com.quillmere.launcher";

// The name a person sees for the application.
inline constexpr std::string_view kProductName = "Quillmere";

}  // namespace quillmere
