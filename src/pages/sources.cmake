list(APPEND KELMOT_CORE_SOURCES
    pages/AddressCheck.cpp
    pages/ModemFieldText.cpp
)
