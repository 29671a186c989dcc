# Tests of the settings object and its INI file.
add_executable(shell_tests
  ${CMAKE_CURRENT_LIST_DIR}/TIniFileTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TIniOptionsTest.cpp
)
target_include_directories(shell_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../support)
target_link_libraries(shell_tests PRIVATE kestrova_settings GTest::gtest_main)
gtest_discover_tests(shell_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)

# Where the settings and the user's database are, as an ordinary user (the
# program drops root first): its own main.
add_executable(settings_place_tests ${CMAKE_CURRENT_LIST_DIR}/SettingsPlaceTest.cpp)
target_include_directories(settings_place_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../support)
target_link_libraries(settings_place_tests PRIVATE kestrova_settings kestrova_apppath GTest::gtest)
gtest_discover_tests(settings_place_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
