list(APPEND KELMOT_UNIT_TEST_SOURCES
    discovery/DiscoveryDatagramTest.cpp
    discovery/OctetEditorTest.cpp
    discovery/SearchBurstTest.cpp
    discovery/SearchSessionTest.cpp
    discovery/SearchTargetsTest.cpp
)
