# `cpack` in a build directory makes the Debian package of everything `cmake --install`
# puts in place: the three programs, the window's resources, the menu entry, its icons
# the man pages, and the copyright and changelog files Debian policy asks for in
# /usr/share/doc/kelmot. scripts/package drives it.
execute_process(COMMAND dpkg --print-architecture
    OUTPUT_VARIABLE KELMOT_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT KELMOT_DEB_ARCH)
    set(KELMOT_DEB_ARCH amd64)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelmot)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Brackwell Technology Inc.")
set(CPACK_PACKAGE_CONTACT "Kelmot maintainers <kelmot@brackwell.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration tool for DA7110 communication gateways")
# cpack puts the summary above this as the description's first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kelmot finds the communication gateways on the local network, reads and
changes their network, connection sharing, application and modem settings
over the gateway configuration protocol, saves them as session files and
diagnoses the gateways.
.
The package holds the window (kelmot), the command-line client (kelmotctl)
and a gateway emulator for trying both without hardware (kelmot-gwemu).")
set(CPACK_DEBIAN_FILE_NAME kelmot_${PROJECT_VERSION}_${KELMOT_DEB_ARCH}.deb)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KELMOT_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps names the libraries the programs really link (wx, Expat, the C and C++
# runtimes) with the versions this build needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Only the emulator's serial console uses pyftpdlib, for its FTP service; a Secret Service
# (GNOME Keyring here, KWallet elsewhere) keeps the FTP password out of the settings file.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-pyftpdlib, gnome-keyring")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})


# The copyright file in the machine-readable format, with the licence text taken from
# LICENSE so the two cannot drift apart: from "Permission" on, each line indented by one
# space and each blank line written as " .".
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(FIND "${licence}" "Permission is hereby granted" licence_start)
if(licence_start LESS 0)
    message(FATAL_ERROR "LICENSE does not hold the MIT licence text")
endif()
string(SUBSTRING "${licence}" ${licence_start} -1 licence)
string(STRIP "${licence}" licence)
string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
set(debian_doc ${CMAKE_BINARY_DIR}/share/doc/kelmot)
file(MAKE_DIRECTORY ${debian_doc})
file(WRITE ${CMAKE_BINARY_DIR}/copyright.tmp
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: kelmot

Files: *
Copyright: 2026 The Kelmot authors
License: Expat
 ${licence}
")
# Copied only when it changed, so a new configure does not make the package stale.
configure_file(${CMAKE_BINARY_DIR}/copyright.tmp ${debian_doc}/copyright COPYONLY)
install(FILES ${debian_doc}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Lintian rejects a package without a changelog. The version has no Debian revision, so
# this is a native package, whose one changelog policy names changelog.gz (not
# changelog.Debian.gz). Its entry names this version, so the two agree; the date is the
# release's.
set(KELMOT_RELEASE_DATE "Thu, 17 Dec 2026 00:00:00 +0000")
file(WRITE ${CMAKE_BINARY_DIR}/changelog.tmp
"kelmot (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${CPACK_PACKAGE_CONTACT}  ${KELMOT_RELEASE_DATE}
")
configure_file(${CMAKE_BINARY_DIR}/changelog.tmp ${CMAKE_BINARY_DIR}/debian-changelog COPYONLY)
set(changelog ${debian_doc}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
    COMMAND ${KELMOT_GZIP} -9n -c ${CMAKE_BINARY_DIR}/debian-changelog > ${changelog}
    DEPENDS ${CMAKE_BINARY_DIR}/debian-changelog
    VERBATIM)
add_custom_target(kelmot_debian_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
