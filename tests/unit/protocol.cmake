list(APPEND KELMOT_UNIT_TEST_SOURCES
    protocol/MessageFormatTest.cpp
    protocol/TransferStreamTest.cpp
)
