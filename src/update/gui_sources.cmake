list(APPEND KELMOT_GUI_SOURCES
    update/SystemUpdateDialog.cpp
)
