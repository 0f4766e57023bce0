# `cpack` in the Windows build directory makes the installer (kelmot-VERSION-setup.exe, with
# NSIS) and a plain zip (kelmot-VERSION-windows.zip) of everything `cmake --install` puts in
# place: the window and kelmotctl, the icon and help book beside them, and the licence.
# scripts/windows drives it.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_GENERATOR "NSIS;ZIP")
set(CPACK_PACKAGE_NAME Kelmot)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Brackwell Technology Inc.")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration tool for DA7110 communication gateways")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Kelmot)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Kelmot)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

# The Start menu entry opens the window; the programs sit at the top of the folder, not in bin\.
set(CPACK_PACKAGE_EXECUTABLES kelmot Kelmot)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
# A 64-bit installer for a 64-bit program: it writes the 64-bit registry view and runs
# where only 64-bit Windows programs can (a wine64 without its 32-bit half).
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_PACKAGE_NAME Kelmot)
set(CPACK_NSIS_DISPLAY_NAME Kelmot)
set(CPACK_NSIS_INSTALLED_ICON_NAME kelmot.exe)
set(CPACK_NSIS_MUI_ICON ${CMAKE_BINARY_DIR}/icons/installer.ico)
set(CPACK_NSIS_MUI_UNIICON ${CMAKE_BINARY_DIR}/icons/installer.ico)
# A second installation replaces the first instead of leaving two uninstallers.
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)

# Each generator names its own file.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/WindowsPackageNames.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
"if(CPACK_GENERATOR STREQUAL \"NSIS\")
    set(CPACK_PACKAGE_FILE_NAME kelmot-${PROJECT_VERSION}-setup)
else()
    set(CPACK_PACKAGE_FILE_NAME kelmot-${PROJECT_VERSION}-windows)
endif()
")

include(CPack)
