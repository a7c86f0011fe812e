# The shell's build-time configuration: the page's asset table and the bundle icons.
include("${PROJECT_SOURCE_DIR}/cmake/AssetTable.cmake")
include(GNUInstallDirs)

set(QUILLMERE_PAGE_DIST "${PROJECT_SOURCE_DIR}/ui/dist" CACHE PATH
  "The page build compiled into the launcher (end-to-end runs against a server use a build of their own)")
foreach(built_file index.html content-security-policy.txt)
  if(NOT EXISTS "${QUILLMERE_PAGE_DIST}/${built_file}")
    message(FATAL_ERROR "The page is not built (${QUILLMERE_PAGE_DIST}/${built_file} is missing): "
      "run `npm --prefix ui run build` first.")
  endif()
endforeach()
quillmere_add_asset_table(quillmere_assets DIST "${QUILLMERE_PAGE_DIST}")

set(QUILLMERE_BUNDLE_ICONS "${PROJECT_SOURCE_DIR}/packaging/icons")
pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
add_executable(quillmere_embed_window_icon "${CMAKE_CURRENT_LIST_DIR}/embed_window_icon.cpp")
target_include_directories(quillmere_embed_window_icon PRIVATE "${PROJECT_SOURCE_DIR}/src")
target_link_libraries(quillmere_embed_window_icon PRIVATE PkgConfig::GDK_PIXBUF)
add_custom_command(
  OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/generated/assets/window_icon.cpp"
  COMMAND quillmere_embed_window_icon "${QUILLMERE_BUNDLE_ICONS}/32x32.png"
          "${CMAKE_CURRENT_BINARY_DIR}/generated/assets/window_icon.cpp"
  DEPENDS quillmere_embed_window_icon "${QUILLMERE_BUNDLE_ICONS}/32x32.png"
  COMMENT "Decoding the default window icon"
  VERBATIM)
file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/generated/assets")

add_library(quillmere_window_icon STATIC "${CMAKE_CURRENT_BINARY_DIR}/generated/assets/window_icon.cpp")
target_include_directories(quillmere_window_icon PUBLIC "${PROJECT_SOURCE_DIR}/src")

# The desktop's entry, its software-centre record and the icon at the sizes desktops ask for, each under the
# application id. Sizes without a drawing of their own are scaled down from the largest one as the build runs.
set(packaging "${PROJECT_SOURCE_DIR}/packaging")
install(FILES "${packaging}/com.quillmere.launcher.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${packaging}/com.quillmere.launcher.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
function(quillmere_install_desktop_icon size file)
  install(FILES "${file}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
    RENAME com.quillmere.launcher.png)
endfunction()
quillmere_install_desktop_icon(32 "${QUILLMERE_BUNDLE_ICONS}/32x32.png")
quillmere_install_desktop_icon(128 "${QUILLMERE_BUNDLE_ICONS}/128x128.png")
quillmere_install_desktop_icon(256 "${QUILLMERE_BUNDLE_ICONS}/128x128@2x.png")
set(largest_icon "${QUILLMERE_BUNDLE_ICONS}/512x512.png")
quillmere_install_desktop_icon(512 "${largest_icon}")
find_program(IMAGEMAGICK_CONVERT convert REQUIRED)
set(scaled_icons)
foreach(size 16 48 64)
  set(icon "${CMAKE_CURRENT_BINARY_DIR}/generated/icons/${size}x${size}.png")
  # -strip drops the time stamps, so that the package holds the same bytes from one build to the next.
  add_custom_command(
    OUTPUT "${icon}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/generated/icons"
    COMMAND "${IMAGEMAGICK_CONVERT}" "${largest_icon}" -filter Lanczos -resize "${size}x${size}" -strip
            "PNG32:${icon}"
    DEPENDS "${largest_icon}"
    COMMENT "Scaling the ${size}x${size} desktop icon"
    VERBATIM)
  list(APPEND scaled_icons "${icon}")
  quillmere_install_desktop_icon(${size} "${icon}")
endforeach()
add_custom_target(quillmere_desktop_icons ALL DEPENDS ${scaled_icons})
