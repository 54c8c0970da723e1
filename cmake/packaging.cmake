# The man page, compressed as Debian installs man pages, and the .deb package.
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/darock.1.gz
    COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/doc/darock.1
            > ${CMAKE_CURRENT_BINARY_DIR}/darock.1.gz
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/doc/darock.1
    VERBATIM)
  add_custom_target(darock_man ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/darock.1.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/darock.1.gz DESTINATION share/man/man1)
else()
  install(FILES doc/darock.1 DESTINATION share/man/man1)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME darock)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "darock developers <darock@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "monitoring point vector analysis for AM directional antennas")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libncursesw6, libtinfo6, libsqlite3-0, libc6, libstdc++6")
set(CPACK_STRIP_FILES ON)
include(CPack)
