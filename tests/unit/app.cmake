list(APPEND KELMOT_UNIT_TEST_SOURCES
    app/LogFilePlaceTest.cpp
    app/SessionEditsTest.cpp
)
