list(APPEND KELMOT_GUI_SOURCES
    update/SystemUpdateDialog.cpp
    update/UpdateLogRelay.cpp
    update/WxFtpUploader.cpp
)
