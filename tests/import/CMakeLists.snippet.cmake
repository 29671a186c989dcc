# The importer's tests: CSV reading, feed quirks, and whole imports checked
# through the transit store and the kestrova-query tool.
file(GLOB IMPORT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(import_tests ${IMPORT_TESTS})
target_link_libraries(import_tests PRIVATE kestrova_import kestrova_transit kestrova_test_support PkgConfig::LIBZIP GTest::gtest_main)
add_dependencies(import_tests kestrova-query kestrova-import kestrova_data)
target_compile_definitions(import_tests PRIVATE
  KESTROVA_QUERY_TOOL="$<TARGET_FILE:kestrova-query>"
  KESTROVA_IMPORT_TOOL="$<TARGET_FILE:kestrova-import>"
  KESTROVA_APP_DIR="${KESTROVA_APP_DIR}")
gtest_discover_tests(import_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
