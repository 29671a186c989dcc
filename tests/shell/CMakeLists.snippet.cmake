# Tests of the settings object and its INI file.
add_executable(shell_tests
  ${CMAKE_CURRENT_LIST_DIR}/TIniFileTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TIniOptionsTest.cpp
)
target_include_directories(shell_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../support)
target_link_libraries(shell_tests PRIVATE kestrova_settings GTest::gtest_main)
gtest_discover_tests(shell_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
