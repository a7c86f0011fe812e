# quillmere_add_asset_table(<target> DIST <dir> [POLICY <file>])
#
# Makes the static library <target> that serves the files under <dir> through lookup_asset(),
# script_hashes() and content_security_policy() (assets/asset_table.h). Every file is
# Brotli-compressed into the library and found through a gperf perfect hash; the table is rebuilt
# whenever a file under <dir> changes, is added or is removed. The policy comes from <file>, by
# default the content-security-policy.txt that the page build writes into <dir>, which is not
# served itself. A program links exactly one such table.
include_guard(GLOBAL)

find_program(GPERF_EXECUTABLE gperf REQUIRED)
# Global, because tables are made in more than one directory of the build.
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET GLOBAL libbrotlienc libbrotlidec)

add_executable(quillmere_pack_assets "${CMAKE_CURRENT_LIST_DIR}/../src/assets/pack_assets.cpp")
target_include_directories(quillmere_pack_assets PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../src")
target_link_libraries(quillmere_pack_assets PRIVATE PkgConfig::BROTLI OpenSSL::Crypto)

function(quillmere_add_asset_table target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DIST;POLICY" "")
  if(NOT arg_DIST OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "usage: quillmere_add_asset_table(<target> DIST <dir> [POLICY <file>])")
  endif()
  cmake_path(ABSOLUTE_PATH arg_DIST NORMALIZE OUTPUT_VARIABLE dist)
  if(arg_POLICY)
    cmake_path(ABSOLUTE_PATH arg_POLICY NORMALIZE OUTPUT_VARIABLE policy)
  else()
    set(policy "${dist}/content-security-policy.txt")
  endif()
  cmake_path(SET sources NORMALIZE "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src")
  file(GLOB_RECURSE page_files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${dist}/*")

  set(generated "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  # Rewritten only when the list changes, so that a removed file also repacks the table: the
  # remaining dependencies alone would all be older than the table.
  list(JOIN page_files "\n" page_list)
  set(previous_list "")
  if(EXISTS "${generated}/page_files.txt")
    file(READ "${generated}/page_files.txt" previous_list)
  endif()
  if(NOT EXISTS "${generated}/page_files.txt" OR NOT previous_list STREQUAL page_list)
    file(WRITE "${generated}/page_files.txt" "${page_list}")
  endif()
  add_custom_command(
    OUTPUT "${generated}/packed_bytes.cpp" "${generated}/packed_index.gperf"
    COMMAND quillmere_pack_assets "${dist}" "${policy}" "${generated}/packed_bytes.cpp" "${generated}/packed_index.gperf"
    DEPENDS quillmere_pack_assets "${generated}/page_files.txt" ${page_files} "${policy}"
    COMMENT "Packing ${dist} into the asset table ${target}"
    VERBATIM)
  add_custom_command(
    OUTPUT "${generated}/packed_index.cpp"
    COMMAND "${GPERF_EXECUTABLE}" "--output-file=${generated}/packed_index.cpp" "${generated}/packed_index.gperf"
    DEPENDS "${generated}/packed_index.gperf"
    COMMENT "Building the perfect-hash index of ${target}"
    VERBATIM)
  # gperf's code leaves its hash's text argument unused when the lengths alone tell the keys apart.
  set_source_files_properties("${generated}/packed_index.cpp" PROPERTIES COMPILE_OPTIONS "-Wno-unused-parameter")
  # The page goes into one string literal, far beyond the portable minimum length that -Wpedantic checks.
  set_source_files_properties("${generated}/packed_bytes.cpp" PROPERTIES COMPILE_OPTIONS "-Wno-overlength-strings")

  add_library(${target} STATIC
    "${generated}/packed_bytes.cpp"
    "${generated}/packed_index.cpp"
    "${sources}/assets/asset_table.cpp")
  target_include_directories(${target} PUBLIC "${sources}")
  target_link_libraries(${target} PRIVATE PkgConfig::BROTLI)
endfunction()
