list(APPEND KELMOT_CORE_SOURCES
    update/WinSerial.cpp
)
