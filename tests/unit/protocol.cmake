list(APPEND KELMOT_UNIT_TEST_SOURCES
    protocol/GwEndpointTest.cpp
    protocol/MessageFormatTest.cpp
    protocol/TransferStreamTest.cpp
)
