# The man page (its version from project(), as --version prints it), the changelog and the
# copyright notice where Debian installs them, and the .deb package.
# Whoever publishes the package gives their address; the local default has none.
set(DAROCK_PACKAGE_CONTACT "darock developers <darock@localhost>"
    CACHE STRING "The package's Maintainer and the changelog's signature")
configure_file(doc/darock.1 ${CMAKE_CURRENT_BINARY_DIR}/darock.1 @ONLY)
configure_file(doc/changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
set(DAROCK_DOC_DIR share/doc/darock)
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  # -n keeps the name and time out of the archive: the same bytes on every build.
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/darock.1.gz
    COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_CURRENT_BINARY_DIR}/darock.1
            > ${CMAKE_CURRENT_BINARY_DIR}/darock.1.gz
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/darock.1
    VERBATIM)
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_CURRENT_BINARY_DIR}/changelog
            > ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
    VERBATIM)
  add_custom_target(darock_docs ALL
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/darock.1.gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/darock.1.gz DESTINATION share/man/man1)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${DAROCK_DOC_DIR})
else()
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/darock.1 DESTINATION share/man/man1)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog DESTINATION ${DAROCK_DOC_DIR})
endif()
install(FILES doc/copyright DESTINATION ${DAROCK_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME darock)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${DAROCK_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "monitoring point vector analysis for AM directional antennas")
# The extended description, in lines of Debian's control file.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "A full-screen program for the engineer who keeps an AM directional antenna\n"
  "in tolerance: the towers' field ratios, phases, azimuths and spacings, the\n"
  "resultant field towards each monitoring point against its reference, and the\n"
  "effect of each control stepped on screen. A station file keeps the licence,\n"
  "the logbook of reading sets, their trend and the licensed pattern; commands\n"
  "print reports, patterns and the solver's verdict on a set of readings.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Depends: what dpkg-shlibdeps reads off the installed binary, with the versions the
# libraries' packages ask for.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
