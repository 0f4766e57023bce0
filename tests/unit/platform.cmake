list(APPEND KELMOT_UNIT_TEST_SOURCES
    platform/PrintableTextTest.cpp
    platform/ReplaceFileTest.cpp
    platform/SerialPortListTest.cpp
    platform/SerialPortSysfsTest.cpp
    platform/SocketTest.cpp
)
