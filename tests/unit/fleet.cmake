list(APPEND KELMOT_UNIT_TEST_SOURCES
    fleet/CsvFileTest.cpp
    fleet/DesiredStateTest.cpp
    fleet/DeviceApplierTest.cpp
    fleet/DeviceComparisonTest.cpp
    fleet/FleetJobsTest.cpp
    fleet/FleetJsonTest.cpp
    fleet/FleetReportFileTest.cpp
    fleet/FleetRunnerTest.cpp
    fleet/HistoryFolderTest.cpp
    fleet/HistoryTextTest.cpp
)
