# `cpack` in a build directory makes the Debian package of everything `cmake --install`
# puts in place: the three programs, the window's resources, the menu entry, its icons
# and the man pages. scripts/package drives it.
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
# Only the emulator's serial console uses it, for its FTP service.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS python3-pyftpdlib)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})

include(CPack)
