list(APPEND KELMOT_UNIT_TEST_SOURCES
    platform/SocketTest.cpp
)
