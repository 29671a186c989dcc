# Installing the desktop program and its Debian package (scripts/package.sh
# runs cpack). The app folder goes to <prefix>/lib/kestrova as it is, so the
# program finds its files beside itself; the commands on the PATH are links
# into it.
include(GNUInstallDirs)
set(KESTROVA_PACKAGE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(KESTROVA_PACKAGE_BUILD ${CMAKE_BINARY_DIR}/package-files)
set(KESTROVA_LIB_DIR lib/kestrova)
set(KESTROVA_APP_ID org.kestrova.Kestrova)
file(MAKE_DIRECTORY ${KESTROVA_PACKAGE_BUILD}/bin ${KESTROVA_PACKAGE_BUILD}/man ${KESTROVA_PACKAGE_BUILD}/icons)

install(TARGETS Kestrova kestrova-query kestrova-import RUNTIME DESTINATION ${KESTROVA_LIB_DIR})
install(FILES ${KESTROVA_APP_DIR}/data/Kestrova.db ${KESTROVA_APP_DIR}/data/style.css
        DESTINATION ${KESTROVA_LIB_DIR}/data)
install(DIRECTORY ${KESTROVA_APP_DIR}/Images DESTINATION ${KESTROVA_LIB_DIR})

# The commands: relative links, so the tree can live under any prefix.
foreach(command kestrova:Kestrova kestrova-query:kestrova-query kestrova-import:kestrova-import)
  string(REPLACE ":" ";" pair ${command})
  list(GET pair 0 name)
  list(GET pair 1 program)
  file(CREATE_LINK ../${KESTROVA_LIB_DIR}/${program} ${KESTROVA_PACKAGE_BUILD}/bin/${name} SYMBOLIC)
  install(FILES ${KESTROVA_PACKAGE_BUILD}/bin/${name} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# The settings the package ships live with the system's configuration (a
# conffile the administrator may edit); the program finds them beside itself
# through a link. The file has no [Update] section: the package manager
# updates an installed program.
install(FILES ${KESTROVA_PACKAGE_DIR}/Kestrova.ini DESTINATION /etc/kestrova)
file(CREATE_LINK /etc/kestrova/Kestrova.ini ${KESTROVA_PACKAGE_BUILD}/Kestrova.ini SYMBOLIC)
install(FILES ${KESTROVA_PACKAGE_BUILD}/Kestrova.ini DESTINATION ${KESTROVA_LIB_DIR})
file(WRITE ${KESTROVA_PACKAGE_BUILD}/conffiles "/etc/kestrova/Kestrova.ini\n")

# Menu entry, AppStream metadata and icons. The bitmaps are drawn from the
# scalable icon at build time.
install(FILES ${KESTROVA_PACKAGE_DIR}/${KESTROVA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KESTROVA_PACKAGE_DIR}/${KESTROVA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${KESTROVA_PACKAGE_DIR}/kestrova.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
find_program(RSVG_CONVERT rsvg-convert)
set(KESTROVA_PACKAGE_OUTPUTS)
if(RSVG_CONVERT)
  foreach(size 48 128)
    set(png ${KESTROVA_PACKAGE_BUILD}/icons/${size}/kestrova.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${KESTROVA_PACKAGE_BUILD}/icons/${size}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${KESTROVA_PACKAGE_DIR}/kestrova.svg
      DEPENDS ${KESTROVA_PACKAGE_DIR}/kestrova.svg
      VERBATIM)
    list(APPEND KESTROVA_PACKAGE_OUTPUTS ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
else()
  message(STATUS "rsvg-convert not found (librsvg2-bin): the package will have no bitmap icons")
endif()

# Man pages and the package's documents, compressed as Debian wants them
# (gzip -9, no name or time stamp inside).
configure_file(${KESTROVA_PACKAGE_DIR}/changelog.in ${KESTROVA_PACKAGE_BUILD}/changelog @ONLY)
set(KESTROVA_GZIPPED)
foreach(source man/kestrova.1 man/kestrova-query.1 man/kestrova-import.1 changelog)
  get_filename_component(name ${source} NAME)
  if(source STREQUAL "changelog")
    set(input ${KESTROVA_PACKAGE_BUILD}/changelog)
  else()
    set(input ${KESTROVA_PACKAGE_DIR}/${source})
  endif()
  set(output ${KESTROVA_PACKAGE_BUILD}/man/${name}.gz)
  add_custom_command(
    OUTPUT ${output}
    COMMAND gzip -9 -n -c ${input} > ${output}
    DEPENDS ${input})
  list(APPEND KESTROVA_PACKAGE_OUTPUTS ${output})
endforeach()
install(FILES ${KESTROVA_PACKAGE_BUILD}/man/kestrova.1.gz ${KESTROVA_PACKAGE_BUILD}/man/kestrova-query.1.gz
              ${KESTROVA_PACKAGE_BUILD}/man/kestrova-import.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${KESTROVA_PACKAGE_BUILD}/man/changelog.gz ${KESTROVA_PACKAGE_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrova)
add_custom_target(kestrova_package_files ALL DEPENDS ${KESTROVA_PACKAGE_OUTPUTS})

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrova)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kestrova developers <maintainers@kestrova.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bus line and stop lookup for one city at a time")
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrova is a desktop lookup tool for the public bus network of a city.
Pick a city, browse its bus lines by district, open a line with its stops in
both directions or a stop with every line that serves it, search lines and
stops by name, and plan a trip between two stops with at most one change.
The package holds the desktop program, kestrova-query, which prints the page
of one lookup, and kestrova-import, which adds a city from a GTFS feed.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beyond the libraries (whose entries also bring the browser engine's helper
# process): the fonts the pages are written in.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${KESTROVA_PACKAGE_BUILD}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
