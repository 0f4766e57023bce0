list(APPEND KELMOT_UNIT_TEST_SOURCES
    app/SessionEditsTest.cpp
)
