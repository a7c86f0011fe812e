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

install(FILES "${PROJECT_SOURCE_DIR}/packaging/quillmere.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${QUILLMERE_BUNDLE_ICONS}/32x32.png"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps" RENAME quillmere.png)
install(FILES "${QUILLMERE_BUNDLE_ICONS}/128x128.png"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps" RENAME quillmere.png)
install(FILES "${QUILLMERE_BUNDLE_ICONS}/128x128@2x.png"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps" RENAME quillmere.png)
