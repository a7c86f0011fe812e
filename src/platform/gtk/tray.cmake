add_library(quillmere_tray STATIC "${CMAKE_CURRENT_LIST_DIR}/status_notifier_tray.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/bus_name.cpp")
target_link_libraries(quillmere_tray PUBLIC quillmere_core PkgConfig::SHELL_DEPS)
