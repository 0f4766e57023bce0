list(APPEND KELMOT_CORE_SOURCES
    discovery/DiscoveryDatagram.cpp
    discovery/OctetEditor.cpp
    discovery/SearchSession.cpp
    discovery/SearchTargetList.cpp
    discovery/SearchTargets.cpp
)
