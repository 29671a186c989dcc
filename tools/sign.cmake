# kestrova-sign: the release key pair and the signed version file. A
# maintainer's tool; it is not part of the app folder.
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::SODIUM)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET GLOBAL libsodium)
endif()
add_executable(kestrova-sign ${CMAKE_CURRENT_LIST_DIR}/kestrova-sign.cpp)
target_link_libraries(kestrova-sign PRIVATE PkgConfig::SODIUM)
