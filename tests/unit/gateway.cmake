list(APPEND KELMOT_UNIT_TEST_SOURCES
    gateway/CancelTest.cpp
    gateway/ContactAddressTest.cpp
    gateway/FailureTextTest.cpp
    gateway/PackageImageTest.cpp
)
