list(APPEND KELMOT_CORE_SOURCES
    gateway/ContactAddress.cpp
    gateway/FailureText.cpp
    gateway/GatewayLink.cpp
    gateway/GatewaySections.cpp
    gateway/PackageImage.cpp
)
