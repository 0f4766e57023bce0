list(APPEND KELMOT_UNIT_TEST_SOURCES
    platform/ReplaceFileTest.cpp
    platform/SocketTest.cpp
)
