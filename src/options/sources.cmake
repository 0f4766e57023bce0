list(APPEND KELMOT_CORE_SOURCES
    options/OptionParser.cpp
    options/OptionValue.cpp
)
