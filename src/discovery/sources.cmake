list(APPEND KELMOT_CORE_SOURCES
    discovery/DiscoveryDatagram.cpp
    discovery/GatewaySearch.cpp
    discovery/SearchSocket.cpp
)
