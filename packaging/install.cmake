# `cmake --install` and the Debian package: the program and the simulator in lib/ledra, a
# command `ledra` in bin, the files a user's data folder starts from in share/ledra, and the
# desktop entry, icon and AppStream metadata where the desktop looks for them.

set(LEDRA_APP_ID org.ledra.Ledra)
# Installing (and packaging) builds nothing: the installed targets are built first, and the
# test suite packages its own tree without building the benchmarks' and suites' targets again.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS Ledra_project RUNTIME DESTINATION ${LEDRA_INSTALL_PROGRAM_DIR})
if(TARGET gestion_server)
  install(TARGETS gestion_server RUNTIME DESTINATION ${LEDRA_INSTALL_PROGRAM_DIR})
endif()

# The command is a relative link, so an unpacked tree works wherever it lies.
file(RELATIVE_PATH LEDRA_PROGRAM_FROM_BIN /${CMAKE_INSTALL_BINDIR} /${LEDRA_INSTALL_PROGRAM_DIR}/Ledra_project)
file(CREATE_LINK ${LEDRA_PROGRAM_FROM_BIN} ${CMAKE_CURRENT_BINARY_DIR}/ledra SYMBOLIC)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ledra DESTINATION ${CMAKE_INSTALL_BINDIR})

# The demo settings point at a local simulator; an installed program starts from a settings
# file that names no server, so the first start asks for it.
file(GLOB LEDRA_BUNDLED_TABLES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Data/*.db)
install(FILES ${CMAKE_SOURCE_DIR}/Data/ModeleSaisieCompta.au3 ${LEDRA_BUNDLED_TABLES}
        ${CMAKE_SOURCE_DIR}/packaging/Parametres.ini
        DESTINATION ${LEDRA_INSTALL_DATA_DIR}/Data)

install(FILES ${CMAKE_SOURCE_DIR}/packaging/${LEDRA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${LEDRA_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
configure_file(${CMAKE_SOURCE_DIR}/packaging/${LEDRA_APP_ID}.metainfo.xml.in
               ${CMAKE_CURRENT_BINARY_DIR}/${LEDRA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${LEDRA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ledra)

# --- Debian package (cpack -G DEB) ----------------------------------------------------------
set(LEDRA_MAINTAINER "Ledra <ledra@localhost>" CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ledra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Ledra")
set(CPACK_PACKAGE_CONTACT "${LEDRA_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "month's sales documents into an AutoIt accounting entry script")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Fetches the month's invoices and credit notes from the business-management server over UDP,
lists and reconciles them, and generates the AutoIt script that types them
into an accounting package without an import function.
Includes a management-server simulator for a demonstration run (ledra --demo).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LEDRA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Only the program's own files: the build's other components (tests, benchmarks) install nothing.
set(CPACK_DEB_COMPONENT_INSTALL OFF)
include(CPack)
