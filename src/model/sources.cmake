list(APPEND KELMOT_CORE_SOURCES
    model/AttributeList.cpp
    model/CGApplications.cpp
    model/CGFirewallSettings.cpp
    model/CGNetworkSettings.cpp
    model/DocParserChild.cpp
    model/NetworkSetting.cpp
    model/Trim.cpp
    model/ValueTypes.cpp
    model/XmlReader.cpp
    model/XmlWriter.cpp
)
