list(APPEND KELMOT_CORE_SOURCES
    fleet/DeviceApplier.cpp
    fleet/DeviceComparison.cpp
    fleet/DeviceFetcher.cpp
    fleet/FleetReport.cpp
    fleet/FleetRunner.cpp
    fleet/FleetSection.cpp
    fleet/SectionText.cpp
)
