list(APPEND KELMOT_CORE_SOURCES
    model/AttributeList.cpp
    model/CGDialTimes.cpp
    model/CGModemAccounts.cpp
    model/DialInterval.cpp
    model/DocParserChild.cpp
    model/ModemAccount.cpp
    model/Trim.cpp
    model/ValueTypes.cpp
    model/XmlReader.cpp
    model/XmlWriter.cpp
)
