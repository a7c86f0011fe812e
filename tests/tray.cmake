# The tray speaks D-Bus, so its tests run inside a session bus of their own.
find_program(DBUS_RUN_SESSION dbus-run-session REQUIRED)
pkg_check_modules(TRAY_TEST_DEPS REQUIRED IMPORTED_TARGET gio-2.0)

add_library(tray_test_support STATIC support/status_notifier_watcher.cpp)
target_include_directories(tray_test_support PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
target_link_libraries(tray_test_support PUBLIC quillmere_core PkgConfig::TRAY_TEST_DEPS)

add_executable(test_tray test_tray.cpp)
target_link_libraries(test_tray PRIVATE quillmere_tray tray_test_support GTest::gtest_main)
add_test(NAME test_tray COMMAND "${DBUS_RUN_SESSION}" -- "$<TARGET_FILE:test_tray>")
set_tests_properties(test_tray PROPERTIES TIMEOUT 120)

# Plays the tray host for the launcher's end-to-end script.
add_executable(tray_probe tray_probe.cpp)
target_link_libraries(tray_probe PRIVATE tray_test_support)

# The owning pointers for GLib handles that the launcher and these tests share.
add_executable(test_glib_ptr test_glib_ptr.cpp)
target_link_libraries(test_glib_ptr PRIVATE quillmere_core PkgConfig::TRAY_TEST_DEPS GTest::gtest_main)
gtest_discover_tests(test_glib_ptr DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
