list(APPEND KELMOT_UNIT_TEST_SOURCES
    platform/ForeignNamePathTest.cpp
    platform/PrintableTextTest.cpp
    platform/ReplaceFileTest.cpp
    platform/SocketTest.cpp
)
