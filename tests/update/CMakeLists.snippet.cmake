# Tests of the self-update: the delimited text table, the version check, the
# update checker against a local HTTP server, starting the update program,
# and the signing tool.
add_executable(update_tests
  ${CMAKE_CURRENT_LIST_DIR}/TTxtDatFileTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VersionTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TCheckUpdateThreadTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RunFileTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SignToolTest.cpp
)
target_include_directories(update_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(update_tests PRIVATE kestrova_update kestrova_test_support PkgConfig::SODIUM GTest::gtest_main)
add_dependencies(update_tests kestrova-sign)
target_compile_definitions(update_tests PRIVATE KESTROVA_SIGN_TOOL="$<TARGET_FILE:kestrova-sign>")
gtest_discover_tests(update_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
