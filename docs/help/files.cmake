# The files of the help book, relative to docs/help; the project file comes first.
set(KELMOT_HELP_FILES
    kelmot.hhp
    contents.hhc
    index.hhk
    about.html
    diagnostics.html
    edit.html
    file.html
    index.html
    options.html
    search.html
    tools.html
    window.html
)
set(KELMOT_HELP_FILES_ABSOLUTE)
foreach(f IN LISTS KELMOT_HELP_FILES)
    list(APPEND KELMOT_HELP_FILES_ABSOLUTE ${CMAKE_CURRENT_LIST_DIR}/${f})
endforeach()
