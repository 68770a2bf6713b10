# What `cmake --install` puts in place and the Debian package made from it
# with CPack (`cmake --build BUILD --target package`, or scripts/package).
#
# The package holds the vesk component: the program, its manual page and the
# bash, zsh and fish completions, with the copyright file and changelog that
# Debian asks for. The simulator is installed as its own component and stays
# out of the package. Dependencies come from the shared libraries the
# program links (dpkg-shlibdeps, from dpkg-dev).

include(GNUInstallDirs)

set(VESK_DEB_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/vesk)
set(VESK_DEB_PARTS ${CMAKE_BINARY_DIR}/deb)
set(VESK_DEB_MAINTAINER "vesk developers <vesk@example.org>")
string(TIMESTAMP VESK_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_SOURCE_DIR}/cmake/deb/changelog.in ${VESK_DEB_PARTS}/changelog @ONLY)

# Compressed without names or times, so equal inputs give equal files.
add_custom_command(
  OUTPUT ${VESK_DOCS}/vesk.1.gz ${VESK_DEB_PARTS}/changelog.gz
  COMMAND gzip -9nc ${VESK_DOCS}/vesk.1 > ${VESK_DOCS}/vesk.1.gz
  COMMAND gzip -9nc ${VESK_DEB_PARTS}/changelog > ${VESK_DEB_PARTS}/changelog.gz
  DEPENDS ${VESK_DOCS}/vesk.1 ${VESK_DEB_PARTS}/changelog
  COMMENT "Compressing the manual page and the changelog")
add_custom_target(compressed-docs ALL DEPENDS ${VESK_DOCS}/vesk.1.gz ${VESK_DEB_PARTS}/changelog.gz)
add_dependencies(compressed-docs docs)

install(TARGETS vesk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT vesk)
install(TARGETS vesk-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT simulator)
install(FILES ${VESK_DOCS}/vesk.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT vesk)
install(FILES ${VESK_DOCS}/vesk.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME vesk COMPONENT vesk)
install(FILES ${VESK_DOCS}/_vesk DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT vesk)
install(FILES ${VESK_DOCS}/vesk.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d COMPONENT vesk)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/deb/copyright ${VESK_DEB_PARTS}/changelog.gz
        DESTINATION ${VESK_DEB_DOC_DIR} COMPONENT vesk)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vesk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VESK_DEB_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "client and terminal UI for the Quarl head node")
# The synopsis comes from the summary; this is the extended description.
# One string: set() with several would join them with ";".
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "vesk manages the environments, node profiles, images and nodes of a\n"
    "Brenmoor Management Server (the Quarl head node) from the command line,\n"
    "runs its long jobs, downloads its integration tarballs and fetches the\n"
    "client certificates for mutual TLS. Started without a sub-command it opens\n"
    "a full-screen terminal UI for the node operations.")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# scp for `cert get-pem` and `veltro export`; the framework the bash
# completion script is written for.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "openssh-client, bash-completion")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# One package of the vesk component alone: build tree, project, component, prefix.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};vesk;vesk;/")
include(CPack)
