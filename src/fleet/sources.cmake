list(APPEND KELMOT_CORE_SOURCES
    fleet/CsvFile.cpp
    fleet/DesiredState.cpp
    fleet/DeviceApplier.cpp
    fleet/DeviceComparison.cpp
    fleet/DeviceFetcher.cpp
    fleet/EnsureRun.cpp
    fleet/FleetJobs.cpp
    fleet/FleetJson.cpp
    fleet/FleetReport.cpp
    fleet/FleetReportFile.cpp
    fleet/FleetRunner.cpp
    fleet/FleetSection.cpp
    fleet/SectionText.cpp
    fleet/StateDocument.cpp
    fleet/StateJson.cpp
)
