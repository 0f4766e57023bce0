list(APPEND KELMOT_CORE_SOURCES
    fleet/CsvFile.cpp
    fleet/DeviceApplier.cpp
    fleet/DeviceComparison.cpp
    fleet/DeviceFetcher.cpp
    fleet/FleetJobs.cpp
    fleet/FleetJson.cpp
    fleet/FleetReport.cpp
    fleet/FleetReportFile.cpp
    fleet/FleetRunner.cpp
    fleet/FleetSection.cpp
    fleet/HistoryFolder.cpp
    fleet/HistoryText.cpp
    fleet/SectionText.cpp
)
