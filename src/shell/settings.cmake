# The settings object and its INI file: plain C++, no GUI dependency, so the
# tests and the desktop program share it.
add_library(kestrova_settings STATIC
  ${CMAKE_CURRENT_LIST_DIR}/TIniFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TIniOptions.cpp
)
target_include_directories(kestrova_settings PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# Names are matched as everywhere else in the program (AsciiText.h).
target_link_libraries(kestrova_settings PRIVATE kestrova_transit)
