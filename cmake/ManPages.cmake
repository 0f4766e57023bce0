# Debian policy wants man pages compressed with gzip -9; -n leaves the name and time
# stamp out, so the same page always makes the same file and the package rebuilds
# byte for byte.
find_program(KELMOT_GZIP gzip)
if(NOT KELMOT_GZIP)
    message(FATAL_ERROR "gzip is needed to compress the man pages")
endif()

# kelmot_install_man(PAGE): docs/man/PAGE (e.g. kelmotctl.1) installed as
# share/man/manN/PAGE.gz, compressed in the build tree.
# Windows has no man pages: the help book and --help carry the same.
function(kelmot_install_man page)
    if(WIN32)
        return()
    endif()
    string(REGEX MATCH "[^.]+$" section ${page})
    set(source ${PROJECT_SOURCE_DIR}/docs/man/${page})
    set(dir ${CMAKE_BINARY_DIR}/share/man/man${section})
    set(compressed ${dir}/${page}.gz)
    add_custom_command(OUTPUT ${compressed}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${KELMOT_GZIP} -9n -c ${source} > ${compressed}
        DEPENDS ${source}
        VERBATIM)
    add_custom_target(kelmot_man_${page} ALL DEPENDS ${compressed})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
