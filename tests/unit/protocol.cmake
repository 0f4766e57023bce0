list(APPEND KELMOT_UNIT_TEST_SOURCES
    protocol/GwCfgCGTest.cpp
    protocol/GwEndpointTest.cpp
    protocol/MessageFormatTest.cpp
    protocol/PackageStatusReaderTest.cpp
    protocol/TransferStreamTest.cpp
)
