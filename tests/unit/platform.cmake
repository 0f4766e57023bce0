list(APPEND KELMOT_UNIT_TEST_SOURCES
    platform/ForeignNamePathTest.cpp
    platform/PrintableTextTest.cpp
    platform/ReplaceFileTest.cpp
    platform/SerialPortListTest.cpp
    platform/SerialPortSysfsTest.cpp
    platform/SocketTest.cpp
)
if(WIN32)
    # The Credential Manager behind the system keyring (Wine keeps it in its registry).
    list(APPEND KELMOT_UNIT_TEST_SOURCES platform/SecretStoreTest.cpp)
endif()
