include("${PROJECT_SOURCE_DIR}/cmake/AssetTable.cmake")
quillmere_add_asset_table(test_page_assets DIST "${CMAKE_CURRENT_SOURCE_DIR}/fixtures/page")

add_executable(test_assets test_assets.cpp)
target_link_libraries(test_assets PRIVATE test_page_assets quillmere_window_icon test_support GTest::gtest_main)
target_compile_definitions(test_assets PRIVATE
  QUILLMERE_PAGE_FIXTURE="${CMAKE_CURRENT_SOURCE_DIR}/fixtures/page"
  QUILLMERE_PACK_ASSETS="$<TARGET_FILE:quillmere_pack_assets>")
add_dependencies(test_assets quillmere_pack_assets)
gtest_discover_tests(test_assets TEST_PREFIX "assets." DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)

add_executable(test_permissions test_permissions.cpp)
target_link_libraries(test_permissions PRIVATE quillmere_commands GTest::gtest_main)
gtest_discover_tests(test_permissions TEST_PREFIX "permissions." DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
