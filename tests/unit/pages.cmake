list(APPEND KELMOT_UNIT_TEST_SOURCES
    pages/AddressCheckTest.cpp
    pages/ModemFieldTextTest.cpp
)
