# Installing and packaging.
#
#   cmake --install build --prefix DIR   the program in DIR/bin, every bundled
#                                        template and example print in
#                                        DIR/share/lyrafold, the manual page,
#                                        the README and the template guide
#   cd build && cpack -G DEB             a Debian package of the same
#   cd build-win && cpack -G ZIP         the Windows build as a zip: the
#                                        program with everything beside it
#
# LYRAFOLD_WEB_PAGE names an extra file (the single-file web page) to be
# installed with the templates; empty, nothing more is installed.
include(GNUInstallDirs)

set(LYRAFOLD_WEB_PAGE "" CACHE FILEPATH "A file installed with the bundled templates (the web page), if any")
set(LYRAFOLD_MAINTAINER "lyrafold developers <lyrafold@example.org>" CACHE STRING
    "The maintainer named in the Debian package and its changelog")

# Every template and example print of examples/, the ones added later too.
file(GLOB lyrafold_templates CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.dat)
file(GLOB lyrafold_prints CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.txt)
set(lyrafold_data ${lyrafold_templates} ${lyrafold_prints})
if(LYRAFOLD_WEB_PAGE)
  list(APPEND lyrafold_data ${LYRAFOLD_WEB_PAGE})
endif()
set(lyrafold_docs ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/templates.md)

if(WIN32)
  # On Windows everything lies beside the program, where it looks first and
  # where a user finds it.
  install(TARGETS lyrafold RUNTIME DESTINATION .)
  install(FILES ${lyrafold_data} ${lyrafold_docs} DESTINATION .)
else()
  install(TARGETS lyrafold RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${lyrafold_data} DESTINATION ${CMAKE_INSTALL_DATADIR}/lyrafold)
  install(FILES ${lyrafold_docs} DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # The manual page and the changelog are installed compressed, as Debian
  # wants them and every man reader takes them; without gzip, as they are.
  find_program(LYRAFOLD_GZIP gzip)
  set(lyrafold_changelog ${PROJECT_BINARY_DIR}/packaging/changelog)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${lyrafold_changelog} @ONLY)
  if(LYRAFOLD_GZIP)
    set(packed ${PROJECT_BINARY_DIR}/packaging/lyrafold.1.gz ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
    add_custom_command(
      OUTPUT ${packed}
      COMMAND ${LYRAFOLD_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/docs/lyrafold.1 > ${PROJECT_BINARY_DIR}/packaging/lyrafold.1.gz
      COMMAND ${LYRAFOLD_GZIP} -9n -c ${lyrafold_changelog} > ${PROJECT_BINARY_DIR}/packaging/changelog.gz
      DEPENDS ${PROJECT_SOURCE_DIR}/docs/lyrafold.1 ${lyrafold_changelog}
      VERBATIM)
    add_custom_target(lyrafold_packed ALL DEPENDS ${packed})
    install(FILES ${PROJECT_BINARY_DIR}/packaging/lyrafold.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  else()
    install(FILES ${PROJECT_SOURCE_DIR}/docs/lyrafold.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${lyrafold_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME lyrafold)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "lyrafold developers")
set(CPACK_PACKAGE_CONTACT ${LYRAFOLD_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn a Schedule Detail print of songs into a song sheet")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${PROJECT_SOURCE_DIR}/packaging/description)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME lyrafold-${PROJECT_VERSION}-windows-x64)
else()
  set(CPACK_GENERATOR DEB)
endif()

# The Debian package: installed under /usr, dependencies found by
# dpkg-shlibdeps, the file name Debian's own way.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The description is the summary line and then the description file, which
# CPack indents as Debian wants it.
if(NOT WIN32)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
include(CPack)
