list(APPEND KELMOT_CORE_SOURCES
    discovery/DiscoveryDatagram.cpp
    discovery/GatewaySearch.cpp
    discovery/SearchSession.cpp
    discovery/SearchSocket.cpp
    discovery/SearchTargets.cpp
)
